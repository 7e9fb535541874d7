/*
 * Provides a raised frame that starts hidden and can be dragged by its interior within its parent,
 * and PanelEditor, which drives add, modify and delete through a dataset with that panel shown.
 * Showing the panel disables the registered widgets and hiding it enables them again. confirm
 * posts the row, then either starts the next new row or hides the panel. The free functions build
 * the panel's field grid and button rows with shared margins.
 */
#include "editorpanel.h"
#include "dberror.h"
#include "dataset.h"
#include "prompts.h"
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <QMouseEvent>
#include <cmath>

PanelMove ManipulatePanel(const QSize &panel, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint &pos)
{
    const int x = pos.x(), y = pos.y();
    // Interior means more than 5 px from every edge. On a 200×100 panel, (50,50) is interior and
    // (3,50) is border.
    const bool interior = x > 5 && y > 5 && x < panel.width() - 5 && y < panel.height() - 5;
    PanelMove move{interior ? Qt::SizeAllCursor : Qt::ArrowCursor, interior ? 0xF009 : 0xF000, false};
    const Qt::KeyboardModifiers held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Only the left button alone, with no Shift, Ctrl or Alt held, drives the panel.
    move.send = buttons == Qt::LeftButton && held == Qt::NoModifier;
    return move;
}

EditorPanel::EditorPanel(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);
    // Tracking lets the cursor shape follow the mouse even with no button held.
    setMouseTracking(true);
    hide();
}

void EditorPanel::mousePressEvent(QMouseEvent *event)
{
    const PanelMove move = ManipulatePanel(size(), event->buttons(), event->modifiers(), event->position().toPoint());
    // A drag can only start from a press inside the interior.
    m_dragging = move.send && move.command == 0xF009;
    m_grab = event->position().toPoint();
    QFrame::mousePressEvent(event);
}

void EditorPanel::mouseMoveEvent(QMouseEvent *event)
{
    const PanelMove move = ManipulatePanel(size(), event->buttons(), event->modifiers(), event->position().toPoint());
    setCursor(move.cursor);
    if (m_dragging && move.send) {
        // Moves the panel by the pointer's distance from the grab point, clamped to the parent. A
        // 150 px panel in a 400 px parent keeps x in 0..250; std::max(0, …) keeps the range valid
        // when the panel is wider than its parent.
        QPoint target = pos() + event->position().toPoint() - m_grab;
        if (QWidget *parent = parentWidget()) {
            target.setX(std::clamp(target.x(), 0, std::max(0, parent->width() - width())));
            target.setY(std::clamp(target.y(), 0, std::max(0, parent->height() - height())));
        }
        QFrame::move(target);
    } else if (!move.send) {
        // Releasing the button or holding a modifier ends the drag.
        m_dragging = false;
    }
    QFrame::mouseMoveEvent(event);
}

void EditorPanel::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QFrame::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------- PanelEditor

PanelEditor::PanelEditor(Dataset *dataset, EditorPanel *panel, QObject *parent)
    : QObject(parent), m_dataset(dataset), m_panel(panel)
{
}

bool PanelEditor::isOpen() const
{
    // The panel counts as open exactly while it is visible.
    return m_panel->isVisible();
}

void PanelEditor::show()
{
    for (QWidget *w : m_disabled)
        w->setEnabled(false);
    m_panel->show();
    m_panel->raise();
}

void PanelEditor::hide()
{
    m_panel->hide();
    for (QWidget *w : m_disabled)
        w->setEnabled(true);
}

void PanelEditor::connectButtons(QPushButton *add, QPushButton *remove, QPushButton *modify,
                                 std::function<void()> beforeShowing)
{
    // Wraps a member action so that beforeShowing runs first, outside the guarded call.
    const auto action = [this, beforeShowing](void (PanelEditor::*run)()) {
        return [this, beforeShowing, run] {
            if (beforeShowing)
                beforeShowing();
            prompts::guarded([this, run] { (this->*run)(); });
        };
    };
    connect(add, &QPushButton::clicked, this, action(&PanelEditor::add));
    connect(modify, &QPushButton::clicked, this, action(&PanelEditor::modify));
    // Delete gets no beforeShowing.
    connect(remove, &QPushButton::clicked, this, [this] { prompts::guarded([this] { this->remove(); }); });
}

void PanelEditor::add()
{
    show();
    // The panel is shown before the new row exists. The defaults run after append, so they fill
    // that row.
    m_dataset->append();
    if (m_defaults)
        m_defaults();
    focusFirst(Action::Add);
}

void PanelEditor::modify()
{
    // An empty list has nothing to modify.
    if (m_dataset->recordCount() == 0)
        return;
    show();
    m_dataset->edit();
    focusFirst(Action::Modify);
}

void PanelEditor::confirm()
{
    // Read before post, which ends the insert state.
    const bool wasNew = m_dataset->state() == Dataset::State::Insert;
    try {
        m_dataset->post();
    } catch (const DbError &e) {
        // Another desk changed or deleted the row: the list shows it as it now stands.
        if (e.kind() == DbError::Kind::Conflict)
            hide();
        // Other errors are rethrown, and the panel stays open for correcting.
        throw;
    }
    if (wasNew) {
        // A new row is followed at once by the next one; an edited row closes the panel.
        m_dataset->append();
        if (m_continued)
            m_continued();
        focusFirst(Action::Continue);
    } else {
        hide();
    }
}

void PanelEditor::focusFirst(Action action)
{
    // An action with no widget registered leaves the focus where it is.
    if (QWidget *field = m_first[int(action)])
        field->setFocus();
}

void PanelEditor::cancelEdit()
{
    m_dataset->cancel();
    hide();
}

void PanelEditor::remove()
{
    if (m_dataset->recordCount() == 0)
        return;
    try {
        // Deletes only when the user answers Ok.
        if (prompts::ask(QStringLiteral("提示"), QStringLiteral("确定删除当前记录吗？"), prompts::Icon::Question,
                         prompts::Buttons::OkCancel)
            == prompts::Answer::Ok)
            m_dataset->remove();
    } catch (const DbError &e) {
        const QString refusal = e.refusalText();
        // The refusal text from the error wins; the fixed message is the fallback.
        prompts::plain(refusal.isEmpty() ? QStringLiteral("删除出错") : refusal);
    } catch (...) {
        prompts::plain(QStringLiteral("删除出错"));
    }
}

void PanelEditor::recentre(QWidget *panel, const QSize &window)
{
    try {
        // A 300×200 panel in an 800×600 window goes to (250,200).
        const double left = window.width() / 2.0 - panel->width() / 2.0;
        const double top = (window.height() - panel->height()) / 2.0;
        panel->move(int(std::nearbyint(left)), int(std::nearbyint(top)));
    } catch (...) {
    }
}

namespace {

// Shared by the field grid and the stacked layout, so both give the same edges.
constexpr QMargins kPanelMargins(14, 14, 14, 10);

QFrame *sunkenLine(QWidget *panel)
{
    auto *line = new QFrame(panel);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QHBoxLayout *buttonsAtTheRight(std::initializer_list<QPushButton *> buttons)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton *button : buttons)
        row->addWidget(button);
    return row;
}

} // namespace

QGridLayout *addFieldGrid(QWidget *panel)
{
    // The grid becomes the panel's own layout.
    auto *fields = new QGridLayout(panel);
    fields->setContentsMargins(kPanelMargins);
    fields->setHorizontalSpacing(6);
    fields->setVerticalSpacing(10);
    return fields;
}

std::pair<QPushButton *, QPushButton *> addConfirmRow(QGridLayout *fields, int row, int columns, QWidget *panel)
{
    // The line goes in the given row and the buttons in the row below it, both spanning all the
    // columns.
    fields->addWidget(sunkenLine(panel), row, 0, 1, columns);
    auto *confirm = new QPushButton(QStringLiteral("确定"), panel);
    auto *cancel = new QPushButton(QStringLiteral("取消"), panel);
    // The object names match the captions, so the buttons can be found by name.
    confirm->setObjectName(QStringLiteral("确定"));
    cancel->setObjectName(QStringLiteral("取消"));
    fields->addLayout(buttonsAtTheRight({confirm, cancel}), row + 1, 0, 1, columns);
    return {confirm, cancel};
}

void stackPanel(QWidget *panel, QGridLayout *fields, std::initializer_list<QPushButton *> buttons)
{
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(kPanelMargins);
    layout->addLayout(fields);
    layout->addWidget(sunkenLine(panel));
    layout->addLayout(buttonsAtTheRight(buttons));
    // Resizes the panel to fit its fields, line and buttons.
    panel->adjustSize();
}
