#pragma once
#include <QHash>
#include <QWidget>

class DataGrid;
class DataSource;
class QHBoxLayout;
class QPushButton;
class QShortcut;
class QVBoxLayout;

// A register screen: an optional top bar, the grid filling the window, the button bar
// at the bottom. Closing frees the window.
// Every list window remembers its grids' column widths and order and its splitters in the
// settings, and answers the same keys: Insert or Ctrl+N adds, Enter or F2 in a grid
// modifies (except in a grid that edits its cells in place, where they edit the cell),
// Delete in a grid deletes, Ctrl+E exports, Ctrl+P prints, Ctrl+W closes; each key clicks
// the button of that role (known by its caption) when the window has one.
class ListWindow : public QWidget {
    Q_OBJECT
public:
    enum class Role { None, Add, Modify, Delete, Export, Print, Close };

    explicit ListWindow(const QString &caption, QWidget *parent = nullptr);
    ~ListWindow() override;

    // The grid area's main grid over a data source.
    DataGrid *addGrid(DataSource *source);
    QVBoxLayout *area() const { return m_area; }
    QWidget *buttonBar() const { return m_bar; }
    // Buttons at the left end, and at the right end (kept there when the window is resized).
    QPushButton *addLeftButton(const QString &caption);
    QPushButton *addRightButton(const QString &caption);

    // Closes the window (its MDI frame when it has one).
    void closeWindow();

    // The button a key of the role clicks; null when the window has none.
    QPushButton *roleButton(Role role) const;
    // The role of a button caption ("添加", "增加" add; "保存成Excel", "导入Excel" export; ...).
    static Role roleOf(const QString &caption);
    // Runs a role as its key does: clicks the button when it is there and enabled.
    bool runRole(Role role);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A grid made after the window first showed (a tab's, when the tab is first chosen) takes
    // what the user left it and the grids' keys, as the grids made with the window do.
    void gridMade(DataGrid *grid);

private:
    QPushButton *addButton(QHBoxLayout *side, const QString &caption, int minimumWidth);
    void rememberDesk();
    void rememberGrid(DataGrid *grid, int index);
    void saveDesk();
    QString deskKey() const;

    QVBoxLayout *m_area;
    QWidget *m_bar;
    QHBoxLayout *m_left;
    QHBoxLayout *m_right;
    QHash<Role, QPushButton *> m_roles;
    bool m_remembered = false;
    QString m_deskKey;
    QShortcut *m_closeKey = nullptr;
};
