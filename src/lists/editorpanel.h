#pragma once
#include <QFrame>
#include <QPointer>
#include <functional>
#include <utility>

class Dataset;
class QGridLayout;
class QPushButton;

// An editor panel's grid of labelled fields, with the panels' margins and spacing.
QGridLayout *addFieldGrid(QWidget *panel);

// Closes an editor panel's field grid: a sunken line across its columns at the row given,
// then "确定" and "取消" at the right below it. Returns the two buttons.
std::pair<QPushButton *, QPushButton *> addConfirmRow(QGridLayout *fields, int row, int columns, QWidget *panel);

// Lays a panel out as its fields, a sunken line and its buttons at the right below, and
// sizes it to that.
void stackPanel(QWidget *panel, QGridLayout *fields, std::initializer_list<QPushButton *> buttons);

// What a mouse move over an editor panel does.
struct PanelMove {
    Qt::CursorShape cursor;
    int command; // 0xF009 drags the panel, 0xF000 is the sizing command of the border band
    bool send;   // exactly the left button held: the command goes to the panel
};

// The decision for a mouse move at (x, y) in panel coordinates: the 5-pixel border band
// (boundary included) or the interior, and whether the buttons and keys start a drag.
PanelMove ManipulatePanel(const QSize &panel, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint &pos);

// A hidden panel inside a list window that the user moves by dragging its interior
// with the left button alone. The border band does not resize it.
class EditorPanel : public QFrame {
    Q_OBJECT
public:
    explicit EditorPanel(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_dragging = false;
    QPoint m_grab;
};

// The editor-panel behaviour of a list window: "添加", "修改", "确定" with continuous entry,
// "取消" and "删除", configured per window.
class PanelEditor : public QObject {
    Q_OBJECT
public:
    PanelEditor(Dataset *dataset, EditorPanel *panel, QObject *parent = nullptr);

    void setDisabledWhileEditing(const QList<QWidget *> &widgets) { m_disabled = widgets; }
    // The field that takes the focus: one for every action, or one per action
    // ("添加", "修改", and the further record of continuous entry).
    enum class Action { Add, Modify, Continue };
    void setFirstField(QWidget *field) { m_first[0] = m_first[1] = m_first[2] = field; }
    void setFirstField(Action action, QWidget *field) { m_first[int(action)] = field; }
    // Fills the defaults of a new record ("添加").
    void setDefaults(std::function<void()> fill) { m_defaults = std::move(fill); }
    // Fills the further record of continuous entry; by default nothing.
    void setContinued(std::function<void()> fill) { m_continued = std::move(fill); }

    // Wires the window's "添加", "删除" and "修改" to this editor; errors reach the default
    // error box. beforeShowing runs first on "添加" and "修改" (placing the panel, say).
    void connectButtons(QPushButton *add, QPushButton *remove, QPushButton *modify,
                        std::function<void()> beforeShowing = {});

    void add();
    void modify();
    void confirm();      // "确定": not guarded, errors reach the default error box
    void cancelEdit();   // "取消"
    void remove();       // "删除": confirmed, errors reported as "删除出错"
    bool isOpen() const;

    // Places the panel in the middle of the window: halves rounded to even.
    static void recentre(QWidget *panel, const QSize &window);

private:
    void show();
    void hide();

    Dataset *m_dataset;
    EditorPanel *m_panel;
    QList<QWidget *> m_disabled;
    void focusFirst(Action action);

    QPointer<QWidget> m_first[3];
    std::function<void()> m_defaults;
    std::function<void()> m_continued;
};
