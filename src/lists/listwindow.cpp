/*
 * A list window: a content area for grids above a button bar with left and right groups. Buttons
 * are given roles by their captions, and window-wide and per-grid shortcuts run a role by clicking
 * its button, with Close falling back to closing the window. At the first showing each grid gets a
 * settings key under the window's key and the splitters get their saved sizes; on destruction the
 * splitter sizes are saved under the same key.
 */
#include "listwindow.h"
#include "datagrid.h"

#include "settings.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

ListWindow::ListWindow(const QString &caption, QWidget *parent) : QWidget(parent)
{
    // Closing deletes the window, so the destructor and its saving run on every close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    m_area = new QVBoxLayout;
    m_area->setContentsMargins(0, 0, 0, 0);
    m_bar = new QWidget(this);
    auto *bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(6, 4, 6, 4);
    m_left = new QHBoxLayout;
    m_right = new QHBoxLayout;
    bar->addLayout(m_left);
    bar->addStretch();
    bar->addLayout(m_right);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(m_area, 1);
    layout->addWidget(m_bar);

    // Keys that act wherever the focus is in the window.
    const QList<QPair<QKeySequence, Role>> keys{
        {QKeySequence(Qt::Key_Insert), Role::Add}, {QKeySequence(Qt::CTRL | Qt::Key_N), Role::Add},
        {QKeySequence(Qt::CTRL | Qt::Key_E), Role::Export}, {QKeySequence(Qt::CTRL | Qt::Key_P), Role::Print},
        {QKeySequence(Qt::CTRL | Qt::Key_W), Role::Close}};
    for (const auto &[sequence, role] : keys) {
        auto *shortcut = new QShortcut(sequence, this);
        // Active while the focus is anywhere inside the window, not only on the window itself.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, role = role] { runRole(role); });
        // The Ctrl+W shortcut is kept so it can be switched off under an MDI frame.
        if (role == Role::Close)
            m_closeKey = shortcut;
    }
    // The window filters its own events to see its Show and ParentChange.
    installEventFilter(this);
}

ListWindow::~ListWindow()
{
    // Only a window that was shown has splitters to save.
    saveDesk();
}

ListWindow::Role ListWindow::roleOf(const QString &caption)
{
    static const QHash<QString, Role> roles{
        {QStringLiteral("添加"), Role::Add},          {QStringLiteral("增加"), Role::Add},
        {QStringLiteral("修改"), Role::Modify},       {QStringLiteral("删除"), Role::Delete},
        {QStringLiteral("保存成Excel"), Role::Export}, {QStringLiteral("保存为Excel"), Role::Export},
        {QStringLiteral("保存Excel"), Role::Export},   {QStringLiteral("导入Excel"), Role::Export},
        {QStringLiteral("打印"), Role::Print},         {QStringLiteral("直接打印"), Role::Print},
        {QStringLiteral("打印通知单"), Role::Print},
        {QStringLiteral("退出"), Role::Close},
    };
    // Unknown captions give None; several captions share one role, as "添加" and "增加" both map to
    // Add.
    return roles.value(caption, Role::None);
}

QPushButton *ListWindow::roleButton(Role role) const
{
    return m_roles.value(role);
}

// A hidden or disabled button does nothing; returns false when no action ran.
bool ListWindow::runRole(Role role)
{
    QPushButton *button = roleButton(role);
    if (button && button->isVisible() && button->isEnabled()) {
        button->click();
        return true;
    }
    if (role == Role::Close) {
        closeWindow();
        return true;
    }
    return false;
}

bool ListWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::Show && !m_remembered)
        rememberDesk();
    // An MDI frame closes itself on Ctrl+W; two owners of the key would leave it to neither.
    if (watched == this && event->type() == QEvent::ParentChange)
        m_closeKey->setEnabled(!qobject_cast<QMdiSubWindow *>(parentWidget()));
    return QWidget::eventFilter(watched, event);
}

QString ListWindow::deskKey() const
{
    // The form's own class while it is whole; in the destructor only the key taken before.
    return m_deskKey.isEmpty() ? QString::fromLatin1(metaObject()->className()) : m_deskKey;
}

// The grids and splitters take what the user left them at the last showing; a grid's keys
// for modifying and deleting act while the grid has the focus, so that Enter and Delete
// keep their meaning in the window's input fields.
void ListWindow::rememberDesk()
{
    // The key is taken now, while metaObject still names the derived class.
    m_remembered = true;
    m_deskKey = deskKey();
    const QList<DataGrid *> grids = findChildren<DataGrid *>();
    // The index in findChildren order names a grid that has no object name.
    for (int i = 0; i < grids.size(); ++i)
        rememberGrid(grids[i], i);
    const QList<QSplitter *> splitters = findChildren<QSplitter *>();
    for (int i = 0; i < splitters.size(); ++i)
        settings::restoreSplitter(deskKey() + QLatin1Char('/') + QString::number(i), splitters[i]);
}

void ListWindow::gridMade(DataGrid *grid)
{
    // Before the first showing the grid is taken with the others.
    if (m_remembered)
        rememberGrid(grid, int(findChildren<DataGrid *>().indexOf(grid)));
}

void ListWindow::rememberGrid(DataGrid *grid, int index)
{
    grid->remember(deskKey() + QLatin1Char('/') + (grid->objectName().isEmpty() ? QString::number(index) : grid->objectName()));
    const QList<QPair<QKeySequence, Role>> keys{{QKeySequence(Qt::Key_Return), Role::Modify},
                                                {QKeySequence(Qt::Key_Enter), Role::Modify},
                                                {QKeySequence(Qt::Key_F2), Role::Modify},
                                                {QKeySequence(Qt::Key_Delete), Role::Delete}};
    // The shortcuts belong to the grid's view and act only while it has the focus.
    grid->whenViewBuilt([this, keys](QAbstractItemView *view) {
        // A grid that edits its cells in place keeps Enter and F2 for that.
        const bool inPlace = view->editTriggers() & QAbstractItemView::EditKeyPressed;
        for (const auto &[sequence, role] : keys) {
            if (inPlace && role == Role::Modify)
                continue;
            auto *shortcut = new QShortcut(sequence, view);
            shortcut->setContext(Qt::WidgetShortcut);
            connect(shortcut, &QShortcut::activated, this, [this, role = role] { runRole(role); });
        }
    });
}

void ListWindow::saveDesk()
{
    if (!m_remembered)
        return;
    const QList<QSplitter *> splitters = findChildren<QSplitter *>();
    for (int i = 0; i < splitters.size(); ++i)
        settings::saveSplitter(deskKey() + QLatin1Char('/') + QString::number(i), splitters[i]);
}

DataGrid *ListWindow::addGrid(DataSource *source)
{
    auto *grid = new DataGrid(source, this);
    m_area->addWidget(grid, 1);
    return grid;
}

QPushButton *ListWindow::addButton(QHBoxLayout *side, const QString &caption, int minimumWidth)
{
    auto *b = new QPushButton(caption, m_bar);
    b->setMinimumWidth(minimumWidth);
    side->addWidget(b);
    const Role role = roleOf(caption);
    // The first button of a role keeps it; later buttons with a caption of the same role are not
    // bound.
    if (role != Role::None && !m_roles.contains(role))
        m_roles.insert(role, b);
    return b;
}

QPushButton *ListWindow::addLeftButton(const QString &caption)
{
    return addButton(m_left, caption, 90);
}

QPushButton *ListWindow::addRightButton(const QString &caption)
{
    return addButton(m_right, caption, 80);
}

void ListWindow::closeWindow()
{
    // Inside an MDI frame the frame is closed; otherwise the window itself.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->close();
    else
        close();
}
