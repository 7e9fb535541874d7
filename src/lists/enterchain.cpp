/*
 * Gives a list window's editor fields Enter-key handling. Each registration appends a Link and
 * filters key presses on the field and the line edits inside it. eventFilter takes Return or
 * Enter, finds the first Link whose field is the target or an ancestor of it, and then moves the
 * focus, clicks a button or only swallows the key. Links are tried in the order they were added,
 * so a field registered twice keeps its first behaviour.
 */
#include "enterchain.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

void EnterChain::watch(QWidget *field)
{
    // Key presses reach the widget holding the focus, often a line edit inside the field, so these
    // inner widgets are watched as well.
    field->installEventFilter(this);
    // An editable combo box takes the keys in its line edit.
    if (auto *combo = qobject_cast<QComboBox *>(field); combo && combo->lineEdit())
        combo->lineEdit()->installEventFilter(this);
    // findChildren searches at every depth, so line edits nested inside composite fields are
    // covered too.
    const auto children = field->findChildren<QLineEdit *>();
    for (QLineEdit *edit : children)
        edit->installEventFilter(this);
}

void EnterChain::link(QWidget *field, QWidget *next)
{
    m_links.append({field, next, nullptr, false, {}});
    watch(field);
}

void EnterChain::link(QWidget *field, QWidget *next, std::function<void()> then)
{
    m_links.append({field, next, nullptr, false, std::move(then)});
    watch(field);
}

void EnterChain::clickAtEnd(QWidget *field, QAbstractButton *button)
{
    m_links.append({field, nullptr, button, false, {}});
    watch(field);
}

void EnterChain::stop(QWidget *field)
{
    m_links.append({field, nullptr, nullptr, false, {}});
    watch(field);
}

void EnterChain::moveOn(QWidget *field)
{
    m_links.append({field, nullptr, nullptr, true, {}});
    watch(field);
}

// For {a, b, c} with a button: a goes to b, b goes to c, and Enter in c clicks the button. An
// empty list adds nothing.
void EnterChain::chain(const QList<QWidget *> &order, QAbstractButton *confirmAtEnd)
{
    for (int i = 0; i + 1 < order.size(); ++i)
        link(order[i], order[i + 1]);
    if (!order.isEmpty() && confirmAtEnd)
        clickAtEnd(order.last(), confirmAtEnd);
}

bool EnterChain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    for (const Link &l : m_links) {
        QWidget *field = l.field;
        // A watched object that is not a widget casts to null and can only match by identity.
        // Links whose field has been destroyed are skipped.
        if (!field || (watched != field && !field->isAncestorOf(qobject_cast<QWidget *>(watched))))
            continue;
        // An open drop-down list takes Enter for its own choice.
        if (auto *combo = qobject_cast<QComboBox *>(field); combo && combo->view() && combo->view()->isVisible())
            return false;
        if (l.tabOrder) {
            // Walks the focus chain from the field until it wraps back to it. It takes the first
            // visible, enabled tab-focus widget in the same window that is not part of the field
            // itself.
            for (QWidget *w = field->nextInFocusChain(); w && w != field; w = w->nextInFocusChain()) {
                if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !field->isAncestorOf(w)
                    && w->window() == field->window()) {
                    w->setFocus(Qt::TabFocusReason);
                    break;
                }
            }
        } else if (l.next) {
            // The focus moves first, so the action finds it already on next.
            l.next->setFocus(Qt::TabFocusReason);
            if (l.then)
                l.then();
        } else if (l.button)
            l.button->click();
        // Any matched link consumes the key, a stop link included.
        return true;
    }
    return false;
}
