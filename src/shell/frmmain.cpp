/*
 * Hosts the main window: a menu bar and toolbar built from a static table of items, a status bar,
 * and an MDI client area with a tab strip above it. install fills the table and provide attaches a
 * factory to an item; both have to run before the constructor, which builds the menus and the
 * toolbar from the table. Choosing an item goes through choose or openItem to open, which creates
 * the form through its factory and keeps one QPointer per form name in childReference, so a later
 * choice finds the live window again. Tabs and subwindows follow each other in both directions,
 * with m_tabSync breaking the loop. After the first show the splash and login dialogs run, and
 * setUser enables the administrator items.
 */
#include "frmmain.h"
#include "paperstore.h"
#include "formwait.h"
#include "frmlogin.h"
#include "frmhelp.h"
#include "frmlogo.h"
#include "frmusers.h"
#include "mnemonics.h"
#include "dberror.h"
#include "program.h"
#include "prompts.h"
#include "settings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Drawing of a window stays locked while a child window builds.
class DrawingLock {
public:
    // Drawing is switched back on in the destructor, so it also comes back when creating a child
    // window throws.
    explicit DrawingLock(QWidget *w) : m_w(w) { m_w->setUpdatesEnabled(false); }
    ~DrawingLock() { m_w->setUpdatesEnabled(true); }

private:
    QWidget *m_w;
};

// The wait window for one opening, closed whatever happens.
class WaitWindow {
public:
    // Repainted at once because the creation that follows blocks the event loop, which would
    // otherwise never paint it.
    WaitWindow() : m_w(new Formwait)
    {
        m_w->show();
        m_w->repaint();
    }
    // close may be called early; the pointer is cleared then, so the destructor does nothing more,
    // and a window deleted elsewhere leaves a null pointer that is skipped.
    ~WaitWindow() { close(); }
    void close()
    {
        if (m_w)
            m_w->close();
        m_w.clear();
    }

private:
    QPointer<Formwait> m_w;
};

} // namespace

// One entry per form name, shared by every caller; operator[] adds a null entry on the first
// request. The QPointer turns null when the form is destroyed, so the next choice builds a new
// one.
QPointer<QWidget> &childReference(const QString &form)
{
    static QHash<QString, QPointer<QWidget>> references;
    return references[form];
}

// Keyed by item caption; install fills it and provide adds factories to it.
QHash<QString, ChildWindow> &frmmain::windows()
{
    static QHash<QString, ChildWindow> table;
    return table;
}

QStringList &frmmain::itemOrder()
{
    static QStringList order;
    return order;
}

QList<ToolbarButton> &frmmain::toolbarButtons()
{
    static QList<ToolbarButton> buttons;
    return buttons;
}

// Refills all three tables from scratch. With a repeated caption the later entry wins in the
// table, while the caption appears twice in itemOrder.
void frmmain::install(const QList<ChildWindow> &items, const QList<ToolbarButton> &toolbar)
{
    windows().clear();
    itemOrder().clear();
    for (const ChildWindow &w : items) {
        windows().insert(w.item, w);
        itemOrder() << w.item;
    }
    toolbarButtons() = toolbar;
}

void frmmain::provide(const QString &item, std::function<QWidget *(QWidget *parent)> create)
{
    // operator[] creates an entry for a caption install did not list; such an item has no menu or
    // toolbar place but can still be opened through choose or openItem.
    windows()[item].create = std::move(create);
}

namespace {

// The items that run something of the main window itself instead of opening a window.
bool isCommand(const QString &item)
{
    // These two captions are handled in choose and are enabled without a form or factory.
    return item == u"在线升级" || item == u"退出系统";
}

} // namespace

frmmain::frmmain(const Options &options) : m_options(options)
{
    // Lets a caller supply a clock; without one, the status bar shows the real time.
    if (!m_options.clock)
        m_options.clock = [] { return QDateTime::currentDateTime(); };

    m_mdi = new QMdiArea(this);
    m_mdi->setBackground(QColor(0xAB, 0xC1, 0xDE));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Small windows (backup, restore) keep their size in front of maximised lists.
    m_mdi->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);

    // The tab strip over the client area, with the close button of the active tab at its right end.
    m_tabs = new QTabBar(this);
    m_tabs->setTabsClosable(true);
    m_tabs->setMovable(true);
    m_tabs->setDocumentMode(true);
    m_tabs->setExpanding(false);
    m_tabs->setElideMode(Qt::ElideNone);
    m_tabs->setStyleSheet(QStringLiteral(
        "QTabBar::tab { background: #DCE8F5; border: 1px solid #8DB2E3; padding: 4px 8px; margin-right: 1px; }"
        "QTabBar::tab:selected { background: #FFFFFF; border-bottom-color: #FFFFFF; }"));
    m_tabClose = new QToolButton(this);
    m_tabClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_tabClose->setAutoRaise(true);
    m_tabClose->setToolTip(QStringLiteral("关闭"));
    auto *strip = new QWidget(this);
    strip->setStyleSheet(QStringLiteral("background: #C9DAF0;"));
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(2, 2, 2, 0);
    stripLayout->addWidget(m_tabs, 1);
    stripLayout->addWidget(m_tabClose);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(strip);
    layout->addWidget(m_mdi, 1);
    setCentralWidget(central);

    // Also handles a click on the tab that is already current, which emits no currentChanged.
    connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int index) {
        if (QWidget *form = tabWindow(index)) {
            DrawingLock lock(this);
            if (QMdiSubWindow *frame = frameOf(form))
                m_mdi->setActiveSubWindow(frame);
        }
    });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // Set while this class moves the current tab itself, so that move does not activate a
        // subwindow again.
        if (m_tabSync)
            return;
        if (QWidget *form = tabWindow(index)) {
            DrawingLock lock(this);
            if (QMdiSubWindow *frame = frameOf(form))
                m_mdi->setActiveSubWindow(frame);
        }
    });
    connect(m_tabs, &QTabBar::tabCloseRequested, this, [this](int index) {
        if (QWidget *form = tabWindow(index)) {
            // Closing the frame, which deletes itself on close, destroys the form too; the form's
            // destroyed handler then removes the tab.
            if (QMdiSubWindow *frame = frameOf(form))
                frame->close();
            else
                form->close();
        }
    });
    connect(m_tabClose, &QToolButton::clicked, this, [this] {
        if (m_tabs->currentIndex() >= 0)
            emit m_tabs->tabCloseRequested(m_tabs->currentIndex());
    });
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *frame) {
        // A null frame means no subwindow is active; the tabs are left as they are.
        if (!frame)
            return;
        for (int i = 0; i < m_tabs->count(); ++i) {
            if (tabWindow(i) == frame->widget()) {
                m_tabSync = true;
                m_tabs->setCurrentIndex(i);
                m_tabSync = false;
            }
        }
    });

    // Menus come before the toolbar because the toolbar reuses the cached actions from item; the
    // status bar comes before the version panel text set below; the help menu is added last.
    buildMenus();
    buildToolbar();
    buildStatusBar();
    frmhelp::install(this);

    // Caption, version panel and the installed version of the upgrade check.
    if (!m_options.record) {
        prompts::ask(QStringLiteral("错误"), QStringLiteral("获取产品信息时遇到错误。\n若该错误影响产品使用，请联系产品服务人员。"),
                     prompts::Icon::Error, prompts::Buttons::Ok);
    } else {
        const QString value = version::versionValue(m_options.record->fileVersion);
        m_versionPanel->setText(QStringLiteral("软件当前版本: ") + value);
        m_installedVersion = value;
        setWindowTitle(m_options.record->productName + QStringLiteral("：V") + value);
    }

    // The upgrade compares the whole file version, not the three characters of the caption.
    m_upgrader = new Upgrader(m_options.record ? m_options.record->fileVersion : QString(), m_options.upgrade, this);
    // While the start dialogs are still to come, the upgrader may not ask; runStartDialogs allows
    // it after a login.
    m_upgrader->setAskingAllowed(!m_options.startDialogs);
    // A negative delay turns the automatic check off.
    if (m_options.upgrade.automaticDelayMs >= 0)
        QTimer::singleShot(m_options.upgrade.automaticDelayMs, this, [this] { m_upgrader->check(Upgrader::Mode::Automatic); });

    auto *clock = new QTimer(this);
    connect(clock, &QTimer::timeout, this, &frmmain::tick);
    clock->start(1000);
    // Called once directly, so the clock shows before the first timeout a second later.
    tick();
    // A new desk starts maximised; later starts where the user left the window.
    if (!settings::restoreMainWindow(this))
        setWindowState(Qt::WindowMaximized);
}

frmmain::~frmmain() = default;

// Makes one action per caption, lazily, and caches it in m_actions, so a menu, a toolbar button
// and a key menu share it. An unknown caption gets an empty table entry and so a disabled action.
QAction *frmmain::item(const QString &caption)
{
    if (QAction *a = m_actions.value(caption))
        return a;
    const ChildWindow &w = windows()[caption];
    auto *a = new QAction(menuText(caption, w.key), this);
    m_actions.insert(caption, a);
    connect(a, &QAction::triggered, this, [this, caption] { choose(caption); });
    // An item without a window of its own ("维修总额查询") is never enabled.
    a->setEnabled(isCommand(caption) || (!w.form.isEmpty() && bool(w.create)));
    return a;
}

QMenu *frmmain::menu(const QString &caption)
{
    // Menus are matched by menuCaption of their text; a caption not found is appended, so menus
    // appear in the order of the first item placed in them.
    for (QAction *top : menuBar()->actions())
        if (top->menu() && menuCaption(top->text()) == caption)
            return top->menu();
    return menuBar()->addMenu(menuText(caption));
}

// The menu bar holds the menus the items name, in the order of their first item.
void frmmain::buildMenus()
{
    for (const QString &caption : itemOrder())
        for (const Place &place : windows()[caption].places)
            if (place.kind == Place::Menu)
                menu(place.name)->addAction(item(caption));
    // For administrators only: enabled once one has logged in.
    if (QAction *users = m_actions.value(QStringLiteral("用户管理")))
        users->setEnabled(false);
}

void frmmain::buildToolbar()
{
    QToolBar *bar = addToolBar(QStringLiteral("工具栏"));
    bar->setObjectName(QStringLiteral("toolbar")); // its place is remembered by this name
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(24, 24));

    // A button runs the item placed on its main part (none: clicking it does nothing) and
    // drops down the items placed under it (none: a plain button). Alt+1, Alt+2, ... are the
    // buttons from the left: a plain button's key runs its item; a split button's key opens
    // a menu of its own item and the dropped-down ones, each chosen by its letter.
    int position = 0;
    for (const ToolbarButton &b : toolbarButtons()) {
        // If several items claim the button's main part, the last one in item order wins;
        // drop-down items keep item order.
        QString action;
        QList<QAction *> items;
        for (const QString &caption : itemOrder()) {
            for (const Place &place : windows()[caption].places) {
                if (place.name != b.caption)
                    continue;
                if (place.kind == Place::Button)
                    action = caption;
                else if (place.kind == Place::DropDown)
                    items << item(caption);
            }
        }
        auto *tool = new QToolButton(bar);
        tool->setText(b.caption);
        // b.icon is taken as a QStyle::StandardPixmap value.
        tool->setIcon(style()->standardIcon(QStyle::StandardPixmap(b.icon)));
        tool->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        tool->setAutoRaise(true);
        m_buttons.insert(b.caption, tool);
        bar->addWidget(tool);
        if (!items.isEmpty()) {
            auto *menu = new QMenu(tool);
            menu->addActions(items);
            tool->setMenu(menu);
            tool->setPopupMode(QToolButton::MenuButtonPopup);
        }
        QList<QAction *> actions = items;
        if (!action.isEmpty()) {
            QAction *a = item(action);
            actions.prepend(a);
            // A click on the main part triggers that action; without one, the click reaches
            // nothing.
            connect(tool, &QToolButton::clicked, a, &QAction::trigger);
        }
        // Only the first nine buttons get a key; for example, the third button from the left gets
        // Alt+3 (Key_0 plus 3).
        if (++position <= 9) {
            const QKeySequence key(Qt::ALT | Qt::Key(Qt::Key_0 + position));
            tool->setToolTip(QStringLiteral("%1 (%2)").arg(b.caption, key.toString(QKeySequence::NativeText)));
            auto *byKey = new QAction(tool);
            byKey->setShortcut(key);
            // The shortcut action belongs to the main window, so the key works from anywhere in
            // it.
            addAction(byKey);
            if (items.isEmpty()) {
                connect(byKey, &QAction::triggered, this, [actions] {
                    // The enabled state is checked at the moment the key is pressed.
                    if (!actions.isEmpty() && actions.first()->isEnabled())
                        actions.first()->trigger();
                });
            } else {
                auto *keyMenu = new QMenu(tool);
                keyMenu->setObjectName(QStringLiteral("keyMenu"));
                keyMenu->addActions(actions);
                // actions is longer than items only when the button has an item of its own at the
                // front; the separator then sits between it and the dropped-down items.
                if (actions.size() > items.size())
                    keyMenu->insertSeparator(items.first());
                connect(byKey, &QAction::triggered, this, [tool, keyMenu] {
                    keyMenu->popup(tool->mapToGlobal(QPoint(0, tool->height())));
                    // The first entry is highlighted only when enabled, so Enter runs it at once.
                    if (QAction *first = keyMenu->actions().value(0); first && first->isEnabled())
                        keyMenu->setActiveAction(first);
                });
            }
        }
        if (items.isEmpty()) {
            // A plain button takes its item's enabled state once, here.
            tool->setEnabled(actions.isEmpty() || actions.first()->isEnabled());
            continue;
        }
        // A split button whose own action and drop-down items are all disabled looks disabled,
        // and follows its items when they are enabled later.
        auto follow = [tool, actions] {
            tool->setEnabled(std::any_of(actions.begin(), actions.end(), [](QAction *a) { return a->isEnabled(); }));
        };
        for (QAction *a : actions)
            connect(a, &QAction::changed, tool, follow);
        follow();
    }
    // The spacer pushes the close and cascade buttons to the right end of the bar.
    auto *spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    auto *closeChild = new QToolButton(bar);
    closeChild->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    closeChild->setToolTip(QStringLiteral("关闭当前窗口"));
    closeChild->setAutoRaise(true);
    connect(closeChild, &QToolButton::clicked, this, &frmmain::closeActiveChild);
    auto *cascade = new QToolButton(bar);
    cascade->setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton));
    cascade->setToolTip(QStringLiteral("恢复所有窗口"));
    cascade->setAutoRaise(true);
    connect(cascade, &QToolButton::clicked, this, &frmmain::cascadeChildren);
    bar->addWidget(closeChild);
    bar->addWidget(cascade);
    // Registered in m_buttons under their tooltip texts.
    m_buttons.insert(QStringLiteral("关闭当前窗口"), closeChild);
    m_buttons.insert(QStringLiteral("恢复所有窗口"), cascade);
}

void frmmain::buildStatusBar()
{
    m_versionPanel = new QLabel(this);
    m_clockPanel = new QLabel(this);
    // The support address an installer set, else the maker's.
    const QString support = settings::address(QStringLiteral("support"));
    m_supportPanel = new QLabel(QStringLiteral("技术支持:") + (support.isEmpty() ? QLatin1String(version::MakerAddress) : support), this);
    m_versionPanel->setFixedWidth(120);
    m_clockPanel->setFixedWidth(249);
    // The fixed widths keep the status panels in place as their texts change.
    m_supportPanel->setFixedWidth(173);
    for (QLabel *l : {m_versionPanel, m_clockPanel, m_supportPanel})
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusBar()->addWidget(m_versionPanel);
    statusBar()->addWidget(m_clockPanel);
    m_userPanel = new QLabel(this);
    m_userPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_userPanel->setMinimumWidth(160);
    statusBar()->addWidget(m_userPanel);
    // The permanent widget stays at the right end of the status bar.
    statusBar()->addPermanentWidget(m_supportPanel);
}

QString frmmain::clockText(const QDateTime &moment)
{
    // The fixed-width format puts year, month, day, hour, minute and second at offsets 0, 5, 8,
    // 11, 14 and 17, each two characters long except the four-digit year; each field is followed
    // by its Chinese unit.
    const QString s = moment.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"));
    return QStringLiteral("当前时间：") + s.mid(0, 4) + QStringLiteral("年") + s.mid(5, 2) + QStringLiteral("月")
           + s.mid(8, 2) + QStringLiteral("日") + s.mid(11, 2) + QStringLiteral("时") + s.mid(14, 2)
           + QStringLiteral("分") + s.mid(17, 2) + QStringLiteral("秒");
}

void frmmain::tick()
{
    m_clockPanel->setText(clockText(m_options.clock()));
}

// A linear search; null for a form that is not in the client area, such as a modal dialog.
QMdiSubWindow *frmmain::frameOf(QWidget *form) const
{
    for (QMdiSubWindow *frame : m_mdi->subWindowList())
        if (frame->widget() == form)
            return frame;
    return nullptr;
}

QWidget *frmmain::tabWindow(int index) const
{
    // Null for an index outside the bar and for a tab whose form has been destroyed, since the tab
    // data holds a QPointer.
    if (index < 0 || index >= m_tabs->count())
        return nullptr;
    return m_tabs->tabData(index).value<QPointer<QWidget>>();
}

void frmmain::addTab(QWidget *form)
{
    // Guarded so that making the new tab current does not activate a subwindow through
    // currentChanged.
    m_tabSync = true;
    // The tab text is the form's title at the moment it opens.
    const int index = m_tabs->addTab(form->windowTitle());
    m_tabs->setTabData(index, QVariant::fromValue(QPointer<QWidget>(form)));
    m_tabs->setCurrentIndex(index);
    m_tabSync = false;
    // The tab leaves the strip when its window is destroyed.
    connect(form, &QObject::destroyed, m_tabs, [this, form] {
        // Walks backwards so removals leave the indexes still to be visited valid. By the time
        // destroyed fires the stored QPointer may already read null, so a null entry is removed as
        // well.
        for (int i = m_tabs->count() - 1; i >= 0; --i) {
            QWidget *w = m_tabs->tabData(i).value<QPointer<QWidget>>().data();
            if (!w || w == form) {
                m_tabSync = true;
                m_tabs->removeTab(i);
                m_tabSync = false;
            }
        }
    });
}

void frmmain::choose(const QString &name)
{
    if (name == u"在线升级") {
        m_upgrader->check(Upgrader::Mode::Manual);
        return;
    }
    if (name == u"退出系统") {
        askExit();
        return;
    }
    // A name missing from the table is ignored.
    if (!windows().contains(name))
        return;
    open(windows()[name]);
}

// Opens an item without going through the menus and, when the form sits in a subwindow, activates
// it even when it was already open; returns null for modal items and failures.
QWidget *frmmain::openItem(const QString &item)
{
    if (!windows().contains(item))
        return nullptr;
    const ChildWindow &w = windows()[item];
    QWidget *form = open(w);
    if (auto *frame = form ? qobject_cast<QMdiSubWindow *>(form->parentWidget()) : nullptr)
        m_mdi->setActiveSubWindow(frame);
    return form;
}

// Opens one item according to its Opening mode, reusing the form its name already has when that
// form is alive. Every failure, whether a missing factory, a DbError or a std::exception, returns
// null, and the exceptions are reported.
QWidget *frmmain::open(const ChildWindow &w)
{
    if (!w.create)
        return nullptr;
    QPointer<QWidget> &ref = childReference(w.form);

    auto makeChild = [&]() -> QMdiSubWindow * {
        QWidget *form = w.create(this);
        // ref is set before the form joins the area; because the frame deletes itself on close,
        // the pointer turns null when the window is closed.
        ref = form;
        QMdiSubWindow *frame = m_mdi->addSubWindow(form);
        frame->setAttribute(Qt::WA_DeleteOnClose);
        // A blank 1×1 icon takes the place of the frame's default icon.
        frame->setWindowIcon(QIcon(QPixmap(1, 1)));
        return frame;
    };

    try {
        switch (w.opening) {
        case Opening::Tabbed:
        case Opening::TabbedToFront: {
            // An open window is reused: TabbedToFront activates and raises it, while Tabbed only
            // shows a hidden frame again.
            if (ref) {
                QMdiSubWindow *frame = frameOf(ref);
                if (w.opening == Opening::TabbedToFront) {
                    if (frame) {
                        m_mdi->setActiveSubWindow(frame);
                        frame->raise();
                    }
                } else if (frame && !frame->isVisible()) {
                    frame->show();
                }
                return ref;
            }
            return openTabbed(makeChild, true);
        }
        case Opening::QuickTabbed: {
            // Like Tabbed, but a new window opens without the wait window.
            if (ref)
                return ref;
            return openTabbed(makeChild, false);
        }
        case Opening::Untabbed: {
            // Without a tab the window is found again only by choosing it: a second
            // choice brings it in front of the list windows.
            QMdiSubWindow *frame = nullptr;
            if (!ref) {
                WaitWindow wait;
                frame = makeChild();
                // Centred in the client area at its own size.
                frame->adjustSize();
                // For example, a 400×300 frame in a 1000×600 viewport lands at (300, 150); a frame
                // larger than the viewport is clamped to 0.
                const QRect area = m_mdi->viewport()->rect();
                frame->move(std::max(0, (area.width() - frame->width()) / 2),
                            std::max(0, (area.height() - frame->height()) / 2));
            } else {
                frame = frameOf(ref);
            }
            if (frame) {
                frame->show();
                m_mdi->setActiveSubWindow(frame);
                frame->raise();
            }
            return ref;
        }
        case Opening::Modal:
        case Opening::ModalPlaced: {
            // The dialog is deleted when open returns, which also nulls ref, so every modal
            // opening builds a fresh dialog.
            std::unique_ptr<QWidget> dialog(w.create(this));
            ref = dialog.get();
            if (w.opening == Opening::ModalPlaced) {
                const QRect screen = QGuiApplication::primaryScreen()->geometry();
                // Centred horizontally at a fixed y of 93; for example, a 600-wide dialog on a
                // 1920-wide screen goes to x 660.
                dialog->move(int(std::nearbyint((screen.width() - dialog->width()) / 2.0)), 93);
            }
            // Rights removed by another desk end with the window: the item follows.
            if (auto *users = qobject_cast<frmusers *>(dialog.get()))
                connect(users, &frmusers::rightsLost, this, [this] { setUser({m_user.name, false}); });
            // A widget that is not a QDialog is built and deleted here without being shown.
            if (auto *d = qobject_cast<QDialog *>(dialog.get()))
                d->exec();
            return nullptr;
        }
        }
    } catch (const DbError &e) {
        // The wait window and the drawing lock were released on the way out.
        prompts::error(e.message());
    } catch (const std::exception &e) {
        // The exception text is read as local 8-bit.
        prompts::error(QString::fromLocal8Bit(e.what()));
    }
    return nullptr;
}

// Creates the child under the drawing lock and, when asked, behind a wait window. Both are
// released by the end of the inner block, before the frame is shown maximised and gets its tab.
QWidget *frmmain::openTabbed(const std::function<QMdiSubWindow *()> &makeChild, bool withWaitWindow)
{
    QMdiSubWindow *frame = nullptr;
    {
        std::optional<WaitWindow> wait;
        if (withWaitWindow)
            wait.emplace();
        DrawingLock lock(this);
        frame = makeChild();
        // The maximised state is set while drawing is still locked, so the frame is not first
        // painted at another size.
        frame->setWindowState(Qt::WindowMaximized);
        // The wait window goes before drawing is unlocked, so it is never painted over.
        if (wait)
            wait->close();
    }
    frame->showMaximized();
    addTab(frame->widget());
    return frame->widget();
}

void frmmain::closeActiveChild()
{
    if (QMdiSubWindow *frame = m_mdi->activeSubWindow())
        frame->close();
}

void frmmain::cascadeChildren()
{
    for (QMdiSubWindow *frame : m_mdi->subWindowList())
        frame->showNormal();
    m_mdi->cascadeSubWindows();
}

void frmmain::askExit()
{
    if (prompts::ask(QStringLiteral("确认"), QStringLiteral("确定退出本系统吗?"), prompts::Icon::Question,
                     prompts::Buttons::YesNo)
        == prompts::Answer::Yes) {
        // The window's place is saved before the program ends.
        settings::saveMainWindow(this);
        program::end();
    }
}

// The splash dialog is made once and reused; a new login dialog is made on each run. When its
// connection failed, the program has already been told to end. A login that ends any other way
// ends the program in frmlogin::done, so only a successful login continues here.
void frmmain::runStartDialogs()
{
    if (!m_logo)
        m_logo = new frmLogo(m_options.splashMs, this);
    m_logo->exec();
    m_login = new frmlogin(this);
    if (!m_login->created())
        return;
    m_login->exec();
    if (m_login->loggedIn()) {
        setUser(m_login->user());
        m_upgrader->setAskingAllowed(true);
        emit loggedIn();
    }
}

void frmmain::setUser(const LoginUser &user)
{
    m_user = user;
    // Records the name with papers as the adder for what is added later.
    papers::setAdder(user.name);
    m_userPanel->setText(QStringLiteral("当前用户：") + user.name);
    // operator[] adds an empty entry when 用户管理 is not in the table, which leaves the item
    // disabled.
    const auto &users = windows()[QStringLiteral("用户管理")];
    if (QAction *a = m_actions.value(QStringLiteral("用户管理")))
        a->setEnabled(user.administrator && bool(users.create));
    // A backup brings its own users: restoring one is an administrator's action too.
    if (QAction *a = m_actions.value(QStringLiteral("数据恢复")))
        a->setEnabled(user.administrator && bool(windows()[QStringLiteral("数据恢复")].create));
}

void frmmain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Only the first show runs the start dialogs; later shows, such as after a minimise, do
    // nothing here.
    if (m_shown)
        return;
    m_shown = true;
    // Deferred through the event loop, so the main window is shown before the splash and login
    // dialogs block it.
    if (m_options.startDialogs)
        QTimer::singleShot(0, this, &frmmain::runStartDialogs);
}

void frmmain::closeEvent(QCloseEvent *event)
{
    // Unlike 退出系统, closing the window ends the program without asking.
    settings::saveMainWindow(this);
    event->accept();
    program::end();
}
