#pragma once
#include <QWidget>

class DataGrid;
class DataSource;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

// A register screen: an optional top bar, the grid filling the window, the button bar
// at the bottom. Closing frees the window.
class ListWindow : public QWidget {
    Q_OBJECT
public:
    explicit ListWindow(const QString &caption, QWidget *parent = nullptr);

    // The grid area's main grid over a data source.
    DataGrid *addGrid(DataSource *source);
    QVBoxLayout *area() const { return m_area; }
    QWidget *buttonBar() const { return m_bar; }
    // Buttons at the left end, and at the right end (kept there when the window is resized).
    QPushButton *addLeftButton(const QString &caption);
    QPushButton *addRightButton(const QString &caption);

    // Closes the window (its MDI frame when it has one).
    void closeWindow();

private:
    QVBoxLayout *m_area;
    QWidget *m_bar;
    QHBoxLayout *m_left;
    QHBoxLayout *m_right;
};
