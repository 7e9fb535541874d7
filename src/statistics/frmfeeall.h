#pragma once
#include "listwindow.h"

#include <QDate>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QDateEdit;
class QLabel;
class frmdata;
class Connection;
class Job;
namespace feetotals {
struct Row;
}

// Per vehicle, the period totals of the nine expense kinds and their grand total,
// computed into the work table 费用合计.
class frmfeeall : public ListWindow {
    Q_OBJECT
public:
    explicit frmfeeall(frmdata &data, QWidget *parent = nullptr);
    ~frmfeeall() override;

    DataGrid *grid() const { return m_grid; }
    QCheckBox *periodBox() const { return m_period; }
    QDateEdit *startDate() const { return m_start; }
    QDateEdit *endDate() const { return m_end; }
    QPushButton *queryButton() const { return m_query; }
    // Ends a running query; the list keeps the last result.
    QPushButton *cancelButton() const { return m_cancel; }
    // Says, while visible, that the figures on screen are an earlier query's: the last one failed.
    QLabel *staleMark() const { return m_stale; }
    // True while a query computes.
    bool running() const { return bool(m_run); }
    QPushButton *exportButton() const { return m_export; }
    QPushButton *printButton() const { return m_print; }

    // Rebuilds the work table for a period on this thread: one row per registered plate with
    // a non-zero total, in the order of the plate statement. thenRead runs before the table
    // is let go, so it reads this rebuild's rows and no other desk's.
    static void rebuildTotals(frmdata &data, const QDate &from, const QDate &to,
                              const std::function<void()> &thenRead = {});
    static void rebuildTotals(Connection &db, const QDate &from, const QDate &to,
                              const std::function<void()> &thenRead = {});

private:
    // The sums are read in a job while the window answers; the work table is then rebuilt
    // from them in one transaction and shown.
    void runQuery();
    void finishQuery();
    void exportList();
    void printList();
    bool checkRows(const QString &emptyText);

    frmdata &m_data;
    DataGrid *m_grid;
    QCheckBox *m_period;
    QDateEdit *m_start;
    QDateEdit *m_end;
    QPushButton *m_query;
    QPushButton *m_cancel;
    QLabel *m_stale;
    std::unique_ptr<Job> m_run; // the running query
    std::shared_ptr<std::vector<feetotals::Row>> m_runRows; // what it read
    QPushButton *m_export;
    QPushButton *m_print;
    QDate m_runFrom; // the period of the running query
    QDate m_runTo;
    QDate m_shownFrom; // the period of the rows on screen
    QDate m_shownTo;
};
