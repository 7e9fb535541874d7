#pragma once
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTabWidget;
class frmdata;

// The line above the expense register's tabs while a tab shows what the expense query
// left in the shared datasets: which plate and period it shows, and "显示全部", which
// reloads every kind as the register does when it is shown. Hidden while the tab holds
// the register's own rows.
class RegisterFilterLine : public QWidget {
    Q_OBJECT
public:
    RegisterFilterLine(frmdata &data, QTabWidget *tabs, std::function<void()> showAll, QWidget *parent = nullptr);

    QLabel *label() const { return m_label; }
    QPushButton *showAllButton() const { return m_showAll; }
    // Follows the current tab's dataset.
    void refresh();

private:
    frmdata &m_data;
    QTabWidget *m_tabs;
    QLabel *m_label;
    QPushButton *m_showAll;
};
