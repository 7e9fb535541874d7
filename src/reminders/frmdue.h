#pragma once
#include "dataset.h"

#include <QDate>
#include <QDialog>
#include <functional>
#include <vector>

class Connection;
class QPushButton;
class QTableWidget;

// "到期提醒": the due reminders, overdue first, then by the days that remain. A reminder can
// be moved on by a year, looked up in the reminder list, or kept quiet for the rest of the day.
class frmdue : public QDialog {
    Q_OBJECT
public:
    frmdue(Connection &connection, std::function<QDate()> today, QWidget *parent = nullptr);

    // Reads the due reminders again.
    void reload();
    int rowCount() const { return int(m_order.size()); }
    // The stored values of a listed row, in the order of reminders::reminderColumns().
    QVariantList reminder(int row) const;

    QTableWidget *table() const { return m_table; }
    QPushButton *button(const QString &caption) const;

    // The text the remaining days column shows: "已过期 N 天" once the day has passed.
    static QString remainingText(int remaining);

signals:
    // "打开提醒设置" on a row: its stored values.
    void openSettings(const QVariantList &reminder);
    // "今天不再提示".
    void quietToday();

private:
    void extendByYear();
    int chosenRow() const;

    std::function<QDate()> m_today;
    Dataset m_rows;
    std::vector<int> m_order; // listed row -> position in m_rows
    QTableWidget *m_table;
};
