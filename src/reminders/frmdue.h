#pragma once
#include "dataset.h"
#include "servicedue.h"

#include <QDate>
#include <QDialog>
#include <functional>
#include <vector>

class Connection;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

// "到期提醒": the due reminders, overdue first, then by the days that remain. A reminder can
// be moved on by a year, looked up in the reminder list, or kept quiet for the rest of the day.
// Above the list: how many are due of each item, and a filter by plate and item.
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
    QLineEdit *plateFilter() const { return m_plate; }
    QComboBox *itemFilter() const { return m_item; }
    QLabel *counts() const { return m_counts; }
    // The unprocessed violations past their days, one line each; hidden when there are none.
    QListWidget *violations() const { return m_violations; }

    // The text the remaining days column shows: "今天到期" on the day, "已过期 N 天" once it has passed.
    static QString remainingText(int remaining);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // "打开提醒设置" on a row: its stored values.
    void openSettings(const QVariantList &reminder);
    // "今天不再提示".
    void quietToday();
    // "打开提醒设置" on a maintenance row: the vehicle whose plan to show.
    void openPlan(const QString &plate);

private:
    struct Due {
        int position; // in m_rows, or in m_service for a maintenance row
        int remaining;
        bool service = false;
    };
    // A due maintenance item: its plan row as the rule judged it.
    struct Service {
        QString plate, item;
        maintenance::Judgement judgement;
        QDate estimate;
    };
    QString plateOf(const Due &d) const;
    QString itemOf(const Due &d) const;
    void readService(const QDate &today);
    void extendByYear();
    int chosenRow() const;
    // Fills the table with the due reminders the filter lets through; the chosen reminder
    // stays chosen when it is still shown, else the row at its place.
    void fill(const QVariantList &chosen, int place);
    // Gives the listed rows from first on their cells, those that have none yet.
    void fillRows(int first, int count);
    // The next batch of rows without cells, while the list is still the one of that round.
    void fillLater(int round);
    QString valueOf(int position, const QString &column) const;

    std::function<QDate()> m_today;
    Dataset m_rows;
    std::vector<Service> m_service;
    std::vector<Due> m_due;    // every due reminder and maintenance item, in the listed order
    std::vector<int> m_order;  // shown row -> position in m_rows
    std::vector<const Due *> m_shown; // shown row -> its reminder or maintenance item
    std::vector<bool> m_filled;       // whether the shown row has its cells
    int m_unfilled = 0, m_nextUnfilled = 0, m_fillRound = 0;
    QDate m_fillDay;
    static constexpr int FirstRows = 100, LaterRows = 500;
    QTableWidget *m_table;
    QLineEdit *m_plate;
    QComboBox *m_item;
    QLabel *m_counts;
    QLabel *m_violationsTitle;
    QListWidget *m_violations;
};
