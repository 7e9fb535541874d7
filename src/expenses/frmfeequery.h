#pragma once
#include "listwindow.h"

#include <QDate>
#include <QList>
#include <optional>

class DataGrid;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QPushButton;
class QTabWidget;
class frmdata;

// The expense query: one vehicle's expenses of a period, one tab per kind. It filters
// the same shared datasets the expense register shows.
class frmfeeQuery : public ListWindow {
    Q_OBJECT
public:
    explicit frmfeeQuery(frmdata &data, QWidget *parent = nullptr);

    QTabWidget *tabs() const { return m_tabs; }
    DataGrid *grid(int tab) const { return m_grids.value(tab); }
    QDateEdit *startDate() const { return m_start; }
    QDateEdit *endDate() const { return m_end; }
    QComboBox *plateBox() const { return m_plate; }
    QPushButton *queryButton() const { return m_query; }

    void query();      // "查询"
    void exportList(); // "导入Excel"
    void printList();  // "直接打印"

    // The file name an export proposes for a tab: the plate and period its rows were
    // queried with, or the title alone when the tab no longer shows this window's query.
    QString exportName(int tab) const;

private:
    // The conditions a tab's rows were last queried with.
    struct Conditions {
        QString plate;
        QDate start;
        QDate end;
    };

    void runTab(int tab);
    void editRow(int tab);

    frmdata &m_data;
    QTabWidget *m_tabs;
    QList<DataGrid *> m_grids;
    QList<std::optional<Conditions>> m_queried;
    QCheckBox *m_timeLabel;
    QCheckBox *m_plateLabel;
    QDateEdit *m_start;
    QDateEdit *m_end;
    QComboBox *m_plate;
    QPushButton *m_query;
    bool m_activating = false;
};
