#pragma once
#include "dataset.h"
#include "datasource.h"
#include "frmcdgl.h"
#include "job.h"
#include "listwindow.h"
#include "overviewengine.h"

class ChartPanel;
class DataGrid;
class QComboBox;
class QGridLayout;
class QLabel;
class PeriodBar;
class frmdata;

// 车辆档案: one vehicle's registration and everything recorded for its plate in a period,
// newest first, with its totals and two charts.
class frmclda : public ListWindow {
    Q_OBJECT
public:
    frmclda(frmdata &data, OpenItem open = {}, QWidget *parent = nullptr);
    ~frmclda() override;

    QComboBox *plateBox() const { return m_plate; }
    QComboBox *kindBox() const { return m_kind; }
    PeriodBar *periodBar() const { return m_period; }
    DataGrid *grid() const { return m_grid; }
    QLabel *totals() const { return m_totals; }
    class PaperList *papers() const { return m_papers; }
    QLabel *registrationValue(const QString &column) const;
    ChartPanel *costChart() const { return m_costChart; }
    ChartPanel *distanceChart() const { return m_distanceChart; }
    QPushButton *exportButton() const { return m_export; }
    QPushButton *printButton() const { return m_print; }
    const overview::VehicleFile &file() const { return m_file; }

    // Shows a plate over its whole recorded history.
    void showPlate(const QString &plate);
    // Reads the list again for the plate, period and kind shown, behind the window; the
    // figures change when the reading is done (computing() until then).
    void refresh();
    bool computing() const;
    // Opens the record of the current row in its own window, on that row.
    void openRecord();

private:
    void plateChosen();
    void display(const overview::VehicleFile &file);
    void showRegistration();
    void showCharts();
    QString header() const;

    frmdata &m_data;
    OpenItem m_open;
    QComboBox *m_plate;
    QComboBox *m_kind;
    PeriodBar *m_period;
    QGridLayout *m_registration;
    QList<std::pair<QString, QLabel *>> m_registrationValues;
    QLabel *m_totals;
    class PaperList *m_papers;
    Dataset m_rows;
    DataSource m_source;
    DataGrid *m_grid;
    ChartPanel *m_costChart;
    ChartPanel *m_distanceChart;
    QPushButton *m_export;
    QPushButton *m_print;
    overview::VehicleFile m_file;
    Job *m_run = nullptr; // the reading whose result is shown when it ends
    QString m_shownPlate;
};

// Selects the row of a table's record in a window that lists that table (its tab too)
// and returns whether it was there.
bool selectRecord(QWidget *window, const QString &table, qint64 rowid);
