#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractButton;
class QWidget;

// Enter moves the focus through an editor's fields in a given order. In the last field
// Enter either clicks the confirm button or does nothing, as each window wants.
// Fields outside the chain ignore Enter.
class EnterChain : public QObject {
    Q_OBJECT
public:
    explicit EnterChain(QObject *parent = nullptr) : QObject(parent) {}

    // field -> next; with next null, Enter in field clicks the button given, or does nothing.
    void link(QWidget *field, QWidget *next);
    // field -> next, then runs an action with the focus already on next.
    void link(QWidget *field, QWidget *next, std::function<void()> then);
    void chain(const QList<QWidget *> &order, QAbstractButton *confirmAtEnd = nullptr);
    void clickAtEnd(QWidget *field, QAbstractButton *button);
    // Swallows Enter in a field without moving (no new line, no default button).
    void stop(QWidget *field);
    // Enter moves to the next control in tab order that can take the focus.
    void moveOn(QWidget *field);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Link {
        QPointer<QWidget> field;
        QPointer<QWidget> next;
        QPointer<QAbstractButton> button;
        bool tabOrder = false;
        std::function<void()> then;
    };
    void watch(QWidget *field);
    QList<Link> m_links;
};
