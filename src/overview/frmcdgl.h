#pragma once
#include "dataset.h"
#include "datasource.h"
#include "listwindow.h"
#include "openitem.h"
#include "overviewengine.h"

#include <QList>
#include <functional>
#include <memory>

class ChartPanel;
class DataGrid;
class QLabel;
class QListWidget;
class QTabWidget;
class PeriodBar;
class frmdata;
class Job;

// 车队概览: the fleet's figures, charts and consumption anomalies for a period. Every change
// of the period recomputes in a job of its own, off the user-interface thread; a
// recomputation started while one runs replaces it.
class frmcdgl : public ListWindow {
    Q_OBJECT
public:
    frmcdgl(frmdata &data, OpenItem open = {}, QWidget *parent = nullptr);
    ~frmcdgl() override;

    PeriodBar *periodBar() const { return m_period; }
    QTabWidget *tabs() const { return m_tabs; }
    DataGrid *figuresGrid() const { return m_figuresGrid; }
    DataGrid *anomalyGrid() const { return m_anomalyGrid; }
    QListWidget *withoutDistance() const { return m_withoutDistance; }
    QListWidget *partialDistance() const { return m_partialDistance; }
    QLabel *anomalyRule() const { return m_anomalyRule; }
    QList<ChartPanel *> charts() const { return m_charts; }
    ChartPanel *chart(const QString &name) const;
    QLabel *figure(const QString &name) const;
    QPushButton *exportFiguresButton() const { return m_exportFigures; }
    QPushButton *exportAnomaliesButton() const { return m_exportAnomalies; }
    QPushButton *printAnomaliesButton() const { return m_printAnomalies; }
    const overview::FleetOverview &result() const { return m_result; }
    bool computing() const;

    // Starts a recomputation for the period shown; the one running, if any, is given up.
    void recompute();
    // Opens the vehicle file of a plate.
    void openVehicle(const QString &plate);

    // "—" for an empty figure, else the number with its decimals.
    static QString figureText(const std::optional<double> &value, int decimals);

signals:
    void computed(); // the figures of the latest period are shown
    void failed(const QString &message);

private:
    void display(const overview::FleetOverview &o);
    void showFigures(const overview::FleetOverview &o);
    void showFigureRows(const overview::FleetOverview &o);
    void showCharts(const overview::FleetOverview &o);
    void showAnomalies(const overview::FleetOverview &o);
    QString header(const QString &what) const;
    // A file name for an export: what it holds and its period.
    QString fileName(const QString &what) const;

    frmdata &m_data;
    OpenItem m_open;
    PeriodBar *m_period;
    QLabel *m_status;
    QTabWidget *m_tabs;
    QList<std::pair<QString, QLabel *>> m_figures;
    QList<ChartPanel *> m_charts;
    QListWidget *m_withoutDistance;
    QListWidget *m_partialDistance;
    QLabel *m_anomalyRule;
    Dataset m_figureRows;
    DataSource m_figureSource;
    DataGrid *m_figuresGrid;
    Dataset m_anomalyRows;
    DataSource m_anomalySource;
    DataGrid *m_anomalyGrid;
    QPushButton *m_exportFigures;
    QPushButton *m_exportAnomalies;
    QPushButton *m_printAnomalies;
    overview::FleetOverview m_result;

    // The latest recomputation; those it replaced end on their own, cancelled, as children
    // of the window.
    Job *m_run = nullptr;
};
