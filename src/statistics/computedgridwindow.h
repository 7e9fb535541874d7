#pragma once
#include "listwindow.h"

#include <QHash>
#include <QStringList>
#include <vector>

class QLabel;
class QTableWidget;
class frmdata;

// One column of a computed grid after the fixed first column "序号".
struct ComputedColumn {
    QString title;
    int width;
};

// A window that computes per-vehicle fuel figures into a plain text grid: a fixed
// title row and a fixed first column holding the row numbers ("序号").
class ComputedGridWindow : public ListWindow {
    Q_OBJECT
public:
    // The per-vehicle fuel totals of one run.
    struct Vehicle {
        QString plate;
        bool hasPlate = false;
        double bought = 0;  // zwgyl
        double pumped = 0;  // zcnjyl
        double total = 0;   // allyl
    };

    ComputedGridWindow(frmdata &data, const QString &caption, const QList<ComputedColumn> &columns,
                       QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }
    QPushButton *runButton() const { return m_run; }
    QPushButton *printButton() const { return m_print; }
    QPushButton *exportButton() const { return m_export; }
    // Rows including the title row, as the grid counts them.
    int rowCount() const;
    // The text of a cell: row 1 is the first vehicle, column 0 the row number.
    QString cell(int row, int column) const;

    // "统计": the totals for every vehicle, then the window's own columns.
    void run();

    // The per-vehicle totals statement every run starts with.
    static QString totalsSql();

protected:
    // Fills columns 5 on of each vehicle row (0-based data rows); returns false when a
    // vehicle could not be computed.
    virtual bool fillOwnColumns(const std::vector<Vehicle> &vehicles) = 0;
    void setCell(int row, int column, const QString &text);
    void addNotes(const QStringList &lines);
    frmdata &data() const { return m_data; }

private:
    void setRows(int rows, bool numbered);

    frmdata &m_data;
    QTableWidget *m_table;
    QPushButton *m_print;
    QPushButton *m_export;
    QPushButton *m_run;
};
