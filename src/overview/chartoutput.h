#pragma once
#include <QWidget>
#include <functional>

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
