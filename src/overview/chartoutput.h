#pragma once
#include "dataset.h"
#include "overviewengine.h"

#include <QDate>
#include <QList>
#include <QWidget>
#include <functional>

class QAbstractSeries;
class QValueAxis;
class QChart;
class QChartView;
class QPagedPaintDevice;
class QPushButton;

// A chart with its two buttons: "保存图表" (PNG or PDF) and "打印图表" (print preview).
// Saved and printed pages carry a header line (the window and its period).
class ChartPanel : public QWidget {
    Q_OBJECT
public:
    ChartPanel(const QString &name, QWidget *parent = nullptr);

    QChart *chart() const;
    // Replaces the chart by an empty one with the panel's title: every drawing starts afresh.
    QChart *resetChart();
    QChartView *view() const { return m_view; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *printButton() const { return m_print; }
    QString name() const { return m_name; }
    void setHeader(std::function<QString()> header) { m_header = std::move(header); }
    QString header() const;

    // The chart as a picture, as large as it shows (at least 800 x 500).
    QImage picture() const;
    // One page: the header line, then the chart filling the rest. Throws DbError when the
    // device cannot be painted on.
    void paintPage(QPagedPaintDevice &device) const;
    void writePng(const QString &path) const;
    void writePdf(const QString &path) const;

    void save();
    void print();

private:
    QString m_name;
    QChartView *m_view;
    QPushButton *m_save;
    QPushButton *m_print;
    std::function<QString()> m_header;
};

// A value axis over low..high (0 always included), rounded outwards, its ticks never closer
// than its labels' last decimal. When there is nothing to show it still has a range (0 to 1)
// but neither labels nor grid lines, and false is returned.
bool fitAxis(QValueAxis *axis, double low, double high);

// The unit money is drawn in: 万元 once the largest amount reaches 100,000 元, else 元.
struct MoneyScale {
    double divisor = 1;
    QString unit;
};
MoneyScale moneyScale(double largest);

// The months of a period along the bottom ("2026-01", a month the period covers only in
// part with its note, "截至12-13", below it or, upright once there are more than six, after
// it; never shortened) and a value axis at the left fitted to low..high, both attached to the series.
// Returns the value axis.
QValueAxis *addMonthAxes(QChart *chart, QAbstractSeries *series, const overview::Period &period,
                         const QList<QDate> &months, const QString &title, double low, double high);

// A read-only field of rows the program computed itself.
FieldDef computedField(const QString &name, FieldKind kind);
