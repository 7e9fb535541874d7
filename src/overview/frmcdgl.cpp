/*
 * Builds the fleet overview window: a period bar, figure cards, an overdue-maintenance button and
 * three tabs holding four charts, a fuel-anomaly grid and a grid of every figure. recompute()
 * starts a background Job that runs computeFleet for the chosen period. Only the most recent job's
 * result reaches display(), which stores it in m_result and refreshes the cards, charts and grids
 * in turn. header() and fileName() name that stored period in chart pages, exports and prints.
 * Double-clicks on a vehicle go through the m_open callback to the vehicle file window.
 */
#include "frmcdgl.h"
#include "chartoutput.h"
#include "datagrid.h"
#include "datamodule.h"
#include "frmclda.h"
#include "dberror.h"
#include "feekinds.h"
#include "gridexport.h"
#include "gridprint.h"
#include "job.h"
#include "kindcolours.h"
#include "periodbar.h"
#include "prompts.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QListWidget>
#include <QPieSeries>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QToolTip>
#include <QValueAxis>
#include <QVBoxLayout>

using namespace overview;
using namespace Qt::StringLiterals;


namespace {

QString money(double v)
{
    // Money is formatted in the Chinese locale with exactly two decimals; it is used in tooltips
    // and the side lists.
    return QLocale(QLocale::Chinese, QLocale::China).toString(v, 'f', 2);
}

} // namespace

frmcdgl::frmcdgl(frmdata &data, OpenItem open, QWidget *parent)
    : ListWindow(u"车队概览      "_s, parent), m_data(data), m_open(std::move(open)),
      m_figureRows(&data.adoConn, u"qryoverviewfigures"_s), m_figureSource(&m_figureRows, false),
      m_anomalyRows(&data.adoConn, u"qryfuelanomalies"_s), m_anomalySource(&m_anomalyRows, false)
{
    setObjectName(u"frmcdgl"_s);
    auto *top = new QHBoxLayout;
    // The window opens on the last twelve months; the first recompute below uses that period.
    m_period = new PeriodBar(PeriodChoice::Last12Months, this);
    m_status = new QLabel(this);
    top->addWidget(m_period);
    top->addSpacing(16);
    top->addWidget(m_status);
    top->addStretch(1);
    area()->addLayout(top);

    // The figures, one card each.
    auto *cards = new QHBoxLayout;
    for (const QString &name : {u"总费用"_s, u"行驶里程"_s, u"每公里费用"_s, u"百公里油耗"_s, u"出车次数"_s, u"在册车辆"_s}) {
        auto *card = new QLabel(this);
        card->setObjectName(name);
        card->setAlignment(Qt::AlignCenter);
        card->setMinimumWidth(150);
        card->setStyleSheet(u"QLabel { background: #F4F8FC; border: 1px solid #B9CDE5; padding: 6px; }"_s);
        cards->addWidget(card, 1);
        // The card's name is also its lookup key: showFigures finds each card through figure() by
        // these exact names.
        m_figures << std::pair{name, card};
    }
    // Vehicles with an overdue maintenance item: a click opens the plans at the items due.
    auto *overdue = new QPushButton(this);
    // showFigures finds this button by its object name to write the overdue count into it.
    overdue->setObjectName(u"保养逾期"_s);
    overdue->setMinimumWidth(120);
    overdue->setCursor(Qt::PointingHandCursor);
    overdue->setStyleSheet(u"QPushButton { background: #F4F8FC; border: 1px solid #B9CDE5; padding: 6px; }"_s);
    cards->addWidget(overdue, 1);
    connect(overdue, &QPushButton::clicked, this, [this] {
        // Without an open callback the button does nothing.
        if (m_open)
            prompts::guarded([this] {
                // The plans open on every vehicle's due items.
                if (QWidget *plans = m_open(u"保养计划"_s))
                    QMetaObject::invokeMethod(plans, "showVehicle", Q_ARG(QString, QString()));
            });
    });
    area()->addLayout(cards);

    m_tabs = new QTabWidget(this);
    area()->addWidget(m_tabs, 1);

    // Charts: monthly cost by kind, share of each kind, cost per km, distance and consumption.
    auto *chartPage = new QWidget(m_tabs);
    auto *grid = new QGridLayout(chartPage);
    for (const QString &name : {u"每月费用构成"_s, u"费用类别占比"_s, u"每公里费用最高的车辆"_s, u"每月行驶里程与油耗"_s}) {
        auto *panel = new ChartPanel(name, chartPage);
        // The header is built when the chart is saved or printed, so it names the period on screen
        // at that moment.
        panel->setHeader([this, name] { return header(name); });
        // The order of this list fixes the indices: 0 is cost by month, 1 is shares, 2 is the
        // ranking and 3 is distance and consumption. The layout below and showCharts rely on these
        // indices.
        m_charts << panel;
    }
    // Beside the ranking, the vehicles it cannot rank: cost without distance, partial distance.
    m_withoutDistance = new QListWidget(chartPage);
    m_withoutDistance->setObjectName(u"withoutDistance"_s);
    m_partialDistance = new QListWidget(chartPage);
    m_partialDistance->setObjectName(u"partialDistance"_s);
    m_partialDistance->setToolTip(partialDistanceRuleText());
    auto *beside = new QWidget(chartPage);
    auto *besideLayout = new QVBoxLayout(beside);
    besideLayout->setContentsMargins(0, 0, 0, 0);
    besideLayout->addWidget(new QLabel(u"有费用无里程的车辆："_s, beside));
    besideLayout->addWidget(m_withoutDistance, 1);
    besideLayout->addWidget(new QLabel(u"里程不全的车辆（不排名）："_s, beside));
    besideLayout->addWidget(m_partialDistance, 1);
    auto *rule = new QLabel(partialDistanceRuleText(), beside);
    rule->setObjectName(u"partialDistanceRule"_s);
    rule->setWordWrap(true);
    rule->setStyleSheet(u"QLabel { color: #4A6785; }"_s);
    besideLayout->addWidget(rule);
    beside->setFixedWidth(210);
    auto *barRow = new QHBoxLayout;
    barRow->addWidget(m_charts[2], 1);
    barRow->addWidget(beside);
    grid->addWidget(m_charts[0], 0, 0);
    grid->addWidget(m_charts[1], 0, 1);
    grid->addLayout(barRow, 1, 0);
    grid->addWidget(m_charts[3], 1, 1);
    for (ChartPanel *c : m_charts)
        c->setMinimumHeight(420);
    // The four charts keep a readable size; the page scrolls on a small screen.
    auto *scroll = new QScrollArea(m_tabs);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(chartPage);
    m_tabs->addTab(scroll, u"图表"_s);

    // 油耗异常 and the figures as grids: exported and printed like any list.
    auto *anomalyPage = new QWidget(m_tabs);
    auto *anomalyLayout = new QVBoxLayout(anomalyPage);
    anomalyLayout->setContentsMargins(0, 0, 0, 0);
    m_anomalyRule = new QLabel(anomalyRuleText(), anomalyPage);
    m_anomalyRule->setObjectName(u"anomalyRule"_s);
    m_anomalyRule->setWordWrap(true);
    m_anomalyRule->setStyleSheet(u"QLabel { color: #4A6785; padding: 4px; }"_s);
    anomalyLayout->addWidget(m_anomalyRule);
    m_anomalyGrid = new DataGrid(&m_anomalySource, anomalyPage);
    m_anomalyGrid->setBanding(QColor(0xEE, 0xF4, 0xFB));
    anomalyLayout->addWidget(m_anomalyGrid, 1);
    m_tabs->addTab(anomalyPage, u"油耗异常"_s);
    // The figures grid is tab 2, after the chart tab 0 and the anomaly tab 1, whose caption
    // showAnomalies rewrites by index.
    m_figuresGrid = new DataGrid(&m_figureSource, m_tabs);
    m_tabs->addTab(m_figuresGrid, u"指标"_s);

    m_exportFigures = addRightButton(u"导出指标"_s);
    m_exportAnomalies = addRightButton(u"导出油耗异常"_s);
    m_printAnomalies = addRightButton(u"打印油耗异常"_s);
    connect(addRightButton(u"退出"_s), &QPushButton::clicked, this, &ListWindow::closeWindow);
    // Each export names its period in its file name and in its first line.
    connect(m_exportFigures, &QPushButton::clicked, this, [this] {
        // header() supplies the export's first line; fileName() puts the period's two dates in the
        // file name.
        prompts::guarded([this] { ExportGridToXls(*m_figuresGrid, fileName(u"车队概览指标"_s), header(u"指标"_s)); });
    });
    connect(m_exportAnomalies, &QPushButton::clicked, this, [this] {
        prompts::guarded([this] {
            ExportGridToXls(*m_anomalyGrid, fileName(u"油耗异常"_s), header(u"油耗异常"_s) + u" · "_s + anomalyRuleText());
        });
    });
    connect(m_printAnomalies, &QPushButton::clicked, this, [this] {
        GridPrintSettings settings;
        settings.title = header(u"油耗异常"_s);
        prompts::guarded([&] { PreviewGrid(*m_anomalyGrid, settings); });
    });
    connect(m_anomalyGrid, &DataGrid::doubleClicked, this, [this] {
        if (m_anomalyRows.isOpen() && !m_anomalyRows.isEmpty())
            openVehicle(m_anomalyRows.field(0).asString());
    });
    for (QListWidget *list : {m_withoutDistance, m_partialDistance})
        connect(list, &QListWidget::itemDoubleClicked, this,
                [this](QListWidgetItem *item) { openVehicle(item->data(Qt::UserRole).toString()); });
    // Any change of period starts a new computation, cancelling the one still running.
    connect(m_period, &PeriodBar::changed, this, &frmcdgl::recompute);
    recompute();
}

frmcdgl::~frmcdgl()
{
    // Ends the jobs this window started as the window is destroyed.
    Job::endAll(this);
}

bool frmcdgl::computing() const
{
    // True only while the latest computation is running; a cancelled or replaced job does not
    // count.
    return m_run && m_run->running();
}

ChartPanel *frmcdgl::chart(const QString &name) const
{
    for (ChartPanel *c : m_charts)
        if (c->name() == name)
            return c;
    return nullptr;
}

QLabel *frmcdgl::figure(const QString &name) const
{
    for (const auto &[n, label] : m_figures)
        if (n == name)
            return label;
    return nullptr;
}

QString frmcdgl::header(const QString &what) const
{
    // Before the first result arrives, the period bar's period stands in; afterwards, the period
    // actually computed is used, even if the bar has changed since.
    return u"车队概览 · %1 · %2"_s.arg(what, periodText(m_result.period.from.isValid() ? m_result.period : m_period->period()));
}

QString frmcdgl::fileName(const QString &what) const
{
    const Period p = m_result.period.from.isValid() ? m_result.period : m_period->period();
    // The name takes the form "<what>_<from>至<to>", with both dates as yyyy-MM-dd, and is passed
    // through safeFileName.
    return safeFileName(u"%1_%2至%3"_s.arg(what, p.from.toString(u"yyyy-MM-dd"_s), p.to.toString(u"yyyy-MM-dd"_s)));
}

QString frmcdgl::figureText(const std::optional<double> &value, int decimals)
{
    // A missing value shows as a dash rather than as zero.
    if (!value)
        return u"—"_s;
    return QLocale(QLocale::Chinese, QLocale::China).toString(*value, 'f', decimals);
}

void frmcdgl::recompute()
{
    // Clearing m_run makes the check in the finished handler drop the cancelled job should it
    // still finish.
    if (m_run)
        m_run->cancel();
    m_run = nullptr;
    const Period period = m_period->period();
    m_status->setText(u"正在计算……"_s);
    Job::Opener opener;
    try {
        // If no reader can be opened, the error is shown in the status label and emitted, and no
        // job is started.
        opener = m_data.adoConn.readerOpener();
    } catch (const DbError &e) {
        m_status->setText(e.message());
        emit failed(e.message());
        return;
    }
    // The result is shared between the worker and the finished handler; the shared pointer keeps
    // it alive until both are done with it.
    auto result = std::make_shared<FleetOverview>();
    // The period is copied into the job, so changes to the bar made after this point do not affect
    // the running computation.
    auto *job = new Job([period, result](Job::Control &control) { *result = computeFleet(control.reader(), period, control.flag()); },
                        opener, this);
    connect(job, &Job::finished, this, [this, job, result] {
        // Every finished job is deleted, including the stale ones ignored below.
        job->deleteLater();
        // Results from replaced or cancelled jobs are dropped, so only the latest period is ever
        // displayed.
        if (job != m_run || job->isCancelled())
            return;
        m_run = nullptr;
        if (!job->error().isEmpty()) {
            m_status->setText(job->error());
            emit failed(job->error());
            return;
        }
        // The result is displayed only when the job reports no error.
        display(*result);
    });
    m_run = job;
    job->start();
}

void frmcdgl::display(const FleetOverview &o)
{
    // Storing the result first means headers and file names built from now on name this result's
    // period.
    m_result = o;
    m_status->setText(u"期间 %1"_s.arg(periodText(o.period)));
    showFigures(o);
    showCharts(o);
    showAnomalies(o);
    // computed is emitted only after the cards, charts and grids all show the new result.
    emit computed();
}

void frmcdgl::showFigures(const FleetOverview &o)
{
    auto covered = [](const Coverage &c, const QString &what) {
        return u"计入 %1 辆车（%2）"_s.arg(c.vehicles).arg(what);
    };
    struct Card {
        QString name, value, note;
    };
    const QList<Card> cards{
        {u"总费用"_s, figureText(o.totalCost, 2) + u" 元"_s, {}},
        {u"行驶里程"_s, figureText(o.distance, 1) + u" 公里"_s, {}},
        {u"每公里费用"_s, o.costPerKm.value ? figureText(o.costPerKm.value, 2) + u" 元/公里"_s : u"—"_s,
         covered(o.costPerKm, u"有费用且里程完整"_s)},
        {u"百公里油耗"_s, o.fuelPer100Km.value ? figureText(o.fuelPer100Km.value, 2) + u" 升"_s : u"—"_s,
         covered(o.fuelPer100Km, u"有油量且里程完整"_s)},
        {u"出车次数"_s, QString::number(o.trips), {}},
        {u"在册车辆"_s, QString::number(o.vehicles),
         o.fewestVehicles == o.mostVehicles ? QString()
                                            : u"期内每天在用 %1–%2 辆，日均 %3 辆"_s.arg(o.fewestVehicles)
                                                  .arg(o.mostVehicles)
                                                  .arg(figureText(o.vehiclesPerDay, 1))},
    };
    for (const Card &c : cards)
        figure(c.name)->setText(u"<span style='color:#4A6785'>%1</span><br><span style='font-size:15pt'><b>%2</b></span>"
                                u"<br><span style='color:#4A6785; font-size:8pt'>%3</span>"_s.arg(
                                    c.name, c.value, c.note.isEmpty() ? u"&nbsp;"_s : c.note));
    if (auto *overdue = findChild<QPushButton *>(u"保养逾期"_s))
        overdue->setText(u"保养逾期\n%1 辆"_s.arg(o.overdueMaintenance));
    showFigureRows(o);
}

// The numbers behind the cards and every chart, one figure a row, as a spreadsheet can
// filter and pivot them: the part it belongs to, what it is, of which month or vehicle,
// the value (money and quotients to the cent, counts whole) and its unit.
void frmcdgl::showFigureRows(const FleetOverview &o)
{
    std::vector<QVariantList> rows;
    auto add = [&rows](const QString &part, const QString &item, const QString &of, const std::optional<double> &value,
                       const QString &unit) {
        // Values are rounded to the cent (3.14159 becomes 3.14), and counts stay whole; a missing
        // value becomes an empty cell.
        rows.push_back({part, item, of, value ? QVariant(std::round(*value * 100) / 100) : QVariant(), unit});
    };
    const QString figures = u"指标"_s;
    add(figures, u"总费用"_s, {}, o.totalCost, u"元"_s);
    add(figures, u"行驶里程"_s, {}, o.distance, u"公里"_s);
    add(figures, u"油量"_s, {}, o.fuel, u"升"_s);
    add(figures, u"每公里费用"_s, u"有费用且里程完整的车辆"_s, o.costPerKm.value, u"元/公里"_s);
    add(figures, u"每公里费用计入车辆"_s, {}, double(o.costPerKm.vehicles), u"辆"_s);
    add(figures, u"每公里费用计入费用"_s, {}, o.costPerKm.numerator, u"元"_s);
    add(figures, u"每公里费用计入里程"_s, {}, o.costPerKm.distance, u"公里"_s);
    add(figures, u"百公里油耗"_s, u"有油量且里程完整的车辆"_s, o.fuelPer100Km.value, u"升"_s);
    add(figures, u"百公里油耗计入车辆"_s, {}, double(o.fuelPer100Km.vehicles), u"辆"_s);
    add(figures, u"百公里油耗计入油量"_s, {}, o.fuelPer100Km.numerator, u"升"_s);
    add(figures, u"百公里油耗计入里程"_s, {}, o.fuelPer100Km.distance, u"公里"_s);
    add(figures, u"出车次数"_s, {}, double(o.trips), u"次"_s);
    add(figures, u"在册车辆"_s, {}, double(o.vehicles), u"辆"_s);
    add(figures, u"在用车辆日均"_s, {}, o.vehiclesPerDay, u"辆"_s);
    const QList<FeeKindInfo> &kinds = feeKinds();
    // kindCost and monthlyCost are indexed in the same order as feeKinds().
    for (int k = 0; k < kinds.size(); ++k)
        add(u"费用类别"_s, kinds[k].table, {}, o.kindCost[k], u"元"_s);
    add(u"费用类别"_s, finesTitle(), {}, o.fines, u"元"_s);
    for (int m = 0; m < o.months.size(); ++m) {
        // Month captions can hold a line break for the chart labels; here it becomes a space so
        // each cell stays on one line.
        const QString month = monthCaption(o.period, o.months[m]).replace(u'\n', u' ');
        double sum = 0;
        for (int k = 0; k < kinds.size(); ++k) {
            add(u"每月费用"_s, kinds[k].table, month, o.monthlyCost[k][m], u"元"_s);
            sum += o.monthlyCost[k][m];
        }
        // QList::value gives 0 for a month that monthlyFines has no entry for, so the sum is still
        // well-defined.
        add(u"每月费用"_s, finesTitle(), month, o.monthlyFines.value(m), u"元"_s);
        sum += o.monthlyFines.value(m);
        // The month's total includes fines: kind costs of 300 and 200 with fines of 50 give 550.
        add(u"每月费用"_s, u"合计"_s, month, sum, u"元"_s);
        add(u"每月行驶里程与油耗"_s, u"行驶里程"_s, month, o.monthlyDistance[m], u"公里"_s);
        add(u"每月行驶里程与油耗"_s, u"油量"_s, month, o.monthlyFuel[m], u"升"_s);
        add(u"每月行驶里程与油耗"_s, u"百公里油耗"_s, month, o.monthlyFuelPer100Km[m], u"升"_s);
    }
    for (int i = 0; i < o.topCostPerKm.size(); ++i) {
        const VehicleCost &v = o.topCostPerKm[i];
        // Ranks are counted from 1 in the order of topCostPerKm.
        const QString rank = u"第%1名 %2"_s.arg(i + 1).arg(v.plate);
        add(u"每公里费用排名"_s, rank, u"每公里费用"_s, v.costPerKm, u"元/公里"_s);
        add(u"每公里费用排名"_s, rank, u"费用"_s, v.cost, u"元"_s);
        add(u"每公里费用排名"_s, rank, u"行驶里程"_s, v.distance, u"公里"_s);
    }
    for (const VehicleCost &v : o.costWithoutDistance)
        add(u"有费用无里程"_s, v.plate, u"费用"_s, v.cost, u"元"_s);
    for (const PartialDistance &v : o.partialDistance) {
        add(u"里程不全"_s, v.plate, u"费用"_s, v.cost, u"元"_s);
        add(u"里程不全"_s, v.plate, u"已填行驶公里"_s, v.distance, u"公里"_s);
        add(u"里程不全"_s, v.plate, u"里程表读数显示"_s, v.odometerDistance, u"公里"_s);
        add(u"里程不全"_s, v.plate, u"出车次数"_s, double(v.trips), u"次"_s);
        add(u"里程不全"_s, v.plate, u"未填行驶公里的出车"_s, double(v.tripsWithoutDistance), u"次"_s);
    }
    // The five fields and the five grid columns are given in the same order, and add() fills rows
    // in that order.
    m_figureRows.openRows({computedField(u"部分"_s, FieldKind::Text), computedField(u"项目"_s, FieldKind::Text),
                           computedField(u"月份或说明"_s, FieldKind::Text), computedField(u"数值"_s, FieldKind::Number),
                           computedField(u"单位"_s, FieldKind::Text)},
                          rows);
    m_figuresGrid->setColumns({GridColumn(u"部分"_s, {}, 130), GridColumn(u"项目"_s, {}, 150),
                               GridColumn(u"月份或说明"_s, {}, 170), GridColumn(u"数值"_s, {}, 120),
                               GridColumn(u"单位"_s, {}, 70)});
}

void frmcdgl::showAnomalies(const FleetOverview &o)
{
    std::vector<QVariantList> rows;
    for (const FuelAnomaly &a : o.anomalies)
        rows.push_back({a.plate, a.before, a.during, 100 * a.rise, a.distanceBefore, a.distanceDuring,
                        double(a.fillsBefore), double(a.fillsDuring)});
    const QStringList figures{u"此前12个月油耗"_s, u"本期油耗"_s,   u"上升(%)"_s,         u"此前12个月里程"_s,
                              u"本期里程"_s,       u"此前12个月加油次数"_s, u"本期加油次数"_s};
    std::vector<FieldDef> fields{computedField(u"车牌号码"_s, FieldKind::Text)};
    QList<GridColumn> columns{GridColumn(u"车牌号码"_s, {}, 110)};
    for (const QString &f : figures) {
        fields.push_back(computedField(f, FieldKind::Number));
        GridColumn c(f, {}, 120);
        // The format follows the column's suffix: counts (次数) are whole, distances (里程) have one
        // decimal, and everything else has two.
        c.displayFormat = f.endsWith(u"次数"_s) ? u"0"_s : f.endsWith(u"里程"_s) ? u"0.0"_s : u"0.00"_s;
        columns << c;
    }
    // No footer: the count stands in the tab's caption, the export ends with the rows.
    m_anomalyRows.openRows(fields, rows);
    m_anomalyGrid->setColumns(columns);
    // The anomaly count appears in the tab's caption, and only when there are anomalies.
    m_tabs->setTabText(1, o.anomalies.isEmpty() ? u"油耗异常"_s : u"油耗异常 (%1)"_s.arg(o.anomalies.size()));
}

void frmcdgl::showCharts(const FleetOverview &o)
{
    const QList<FeeKindInfo> &kinds = feeKinds();
    QStringList months;
    // These captions serve the tooltips, indexed by month like the bars and points.
    for (const QDate &m : o.months)
        months << monthCaption(o.period, m).replace(u'\n', u' ');

    // Monthly cost by kind, stacked in tab order.
    {
        QChart *chart = m_charts[0]->resetChart();
        double low = 0, high = 0;
        for (int m = 0; m < o.months.size(); ++m) {
            // Positive and negative costs stack separately, so the axis must reach the largest
            // upward pile and the deepest downward one. For example, 300 and -50 plus fines of 20
            // give 320 up and -50 down.
            double up = 0, down = 0;
            for (int k = 0; k < kinds.size(); ++k)
                (o.monthlyCost[k][m] > 0 ? up : down) += o.monthlyCost[k][m];
            up += o.monthlyFines.value(m);
            high = std::max(high, up);
            low = std::min(low, down);
        }
        // One unit is chosen for the whole chart from the larger magnitude of the two extremes.
        const MoneyScale scale = moneyScale(std::max(high, -low));
        auto *series = new QStackedBarSeries;
        for (int k = 0; k < kinds.size(); ++k) {
            auto *set = new QBarSet(kinds[k].table);
            set->setColor(kindColour(k));
            set->setBorderColor(kindColour(k));
            for (double v : o.monthlyCost[k])
                *set << v / scale.divisor;
            series->append(set);
        }
        QList<QList<double>> cost = o.monthlyCost;
        // A fines set is added only when there are fines in total. Adding its amounts to cost
        // keeps cost indexed like the series' bar sets.
        if (o.fines > 0) {
            auto *set = new QBarSet(finesTitle());
            set->setColor(finesColour());
            set->setBorderColor(finesColour());
            for (double v : o.monthlyFines)
                *set << v / scale.divisor;
            series->append(set);
            cost << o.monthlyFines;
        }
        chart->addSeries(series);
        addMonthAxes(chart, series, o.period, o.months, scale.unit, low / scale.divisor, high / scale.divisor);
        chart->legend()->setAlignment(Qt::AlignRight);
        connect(series, &QStackedBarSeries::hovered, this, [series, months, cost](bool on, int index, QBarSet *set) {
            if (!on)
                return QToolTip::hideText();
            // The hovered set's position in the series selects its row of raw amounts; an unknown
            // set reads as 0.
            const int k = int(series->barSets().indexOf(set));
            const double amount = k >= 0 && k < cost.size() ? cost[k].value(index) : 0;
            QToolTip::showText(QCursor::pos(), u"%1 %2：%3 元"_s.arg(months.value(index), set->label(), money(amount)));
        });
    }
    // Share of each kind.
    {
        QChart *chart = m_charts[1]->resetChart();
        auto *pie = new QPieSeries;
        pie->setHoleSize(0.42);
        for (int k = 0; k < kinds.size(); ++k) {
            // Kinds with no positive total are left out, since a ring slice cannot show zero or
            // negative amounts.
            if (!(o.kindCost[k] > 0))
                continue;
            QPieSlice *slice = pie->append(kinds[k].table, o.kindCost[k]);
            slice->setColor(kindColour(k));
        }
        if (o.fines > 0)
            pie->append(finesTitle(), o.fines)->setColor(finesColour());
        // The share stands in the legend beside each kind's colour rather than on the ring, where
        // the labels of small neighbouring slices would cover one another.
        for (QPieSlice *slice : pie->slices()) {
            // percentage() is a fraction, so a slice at 0.375 is labelled with its name and
            // "37.5%".
            slice->setLabel(u"%1 %2%"_s.arg(slice->label()).arg(100 * slice->percentage(), 0, 'f', 1));
            slice->setLabelVisible(false);
            connect(slice, &QPieSlice::hovered, this, [slice](bool on) {
                if (on)
                    QToolTip::showText(QCursor::pos(), u"%1：%2 元"_s.arg(slice->label(), money(slice->value())));
                else
                    QToolTip::hideText();
            });
        }
        chart->addSeries(pie);
        chart->legend()->setAlignment(Qt::AlignRight);
    }
    // The vehicles with the highest cost per km, the highest at the top.
    {
        QChart *chart = m_charts[2]->resetChart();
        auto *series = new QHorizontalBarSeries;
        auto *set = new QBarSet(u"每公里费用（元/公里）"_s);
        set->setColor(QColor(0x4E, 0x79, 0xA7));
        QStringList plates;
        QList<VehicleCost> top = o.topCostPerKm;
        // A horizontal bar axis lists its categories from the bottom up, and the ranking comes
        // highest first; reversing it puts the highest at the top.
        std::reverse(top.begin(), top.end());
        for (const VehicleCost &v : top) {
            *set << *v.costPerKm;
            plates << v.plate;
        }
        series->append(set);
        chart->addSeries(series);
        auto *y = new QBarCategoryAxis;
        y->setTruncateLabels(false);
        y->append(plates);
        // Fifteen plates one above the other: a small font keeps every one readable.
        QFont small = m_charts[2]->font();
        small.setPointSizeF(8);
        y->setLabelsFont(small);
        auto *x = new QValueAxis;
        x->setLabelFormat(u"%.2f"_s);
        chart->addAxis(y, Qt::AlignLeft);
        chart->addAxis(x, Qt::AlignBottom);
        series->attachAxis(y);
        series->attachAxis(x);
        // The axis reaches the ranking's top value, which is the first entry of the unreversed
        // list. An empty ranking gives 0..0, which fitAxis shows without labels.
        fitAxis(x, 0, top.isEmpty() ? 0 : *o.topCostPerKm.first().costPerKm);
        chart->legend()->setVisible(false);
        // The reversed list is captured, so a bar's index is its position in top, the same order
        // the bars were added in.
        connect(set, &QBarSet::hovered, this, [top](bool on, int index) {
            if (!on || index < 0 || index >= top.size())
                return QToolTip::hideText();
            const VehicleCost &v = top[index];
            QToolTip::showText(QCursor::pos(), u"%1\n费用 %2 元\n里程 %3 公里\n每公里 %4 元"_s.arg(
                                                   v.plate, money(v.cost), figureText(v.distance, 1), figureText(v.costPerKm, 2)));
        });
        connect(set, &QBarSet::doubleClicked, this, [this, top](int index) {
            if (index >= 0 && index < top.size())
                openVehicle(top[index].plate);
        });
        // Both side lists are rebuilt on every display, so they never keep vehicles from an
        // earlier period.
        m_withoutDistance->clear();
        for (const VehicleCost &v : o.costWithoutDistance) {
            auto *item = new QListWidgetItem(u"%1    %2 元"_s.arg(v.plate, money(v.cost)), m_withoutDistance);
            item->setData(Qt::UserRole, v.plate);
        }
        m_partialDistance->clear();
        for (const PartialDistance &v : o.partialDistance) {
            auto *item = new QListWidgetItem(u"%1    %2 元"_s.arg(v.plate, money(v.cost)), m_partialDistance);
            item->setData(Qt::UserRole, v.plate);
            item->setToolTip(u"%1\n费用 %2 元\n%3 次出车中 %4 次未填行驶公里\n已填行驶公里 %5 公里\n里程表读数显示 %6 公里"_s
                                 .arg(v.plate, money(v.cost))
                                 .arg(v.trips)
                                 .arg(v.tripsWithoutDistance)
                                 .arg(figureText(v.distance, 1), figureText(v.odometerDistance, 1)));
        }
    }
    // Monthly distance (left axis) and consumption (right axis).
    {
        QChart *chart = m_charts[3]->resetChart();
        auto *distance = new QLineSeries;
        distance->setName(u"行驶里程（公里）"_s);
        auto *fuel = new QLineSeries;
        fuel->setName(u"百公里油耗（升）"_s);
        for (int m = 0; m < o.months.size(); ++m) {
            distance->append(m, o.monthlyDistance[m]);
            // Months without a consumption figure get no point, so the consumption line runs
            // straight past them while distance has a point every month.
            if (o.monthlyFuelPer100Km[m])
                fuel->append(m, *o.monthlyFuelPer100Km[m]);
        }
        distance->setPointsVisible(true);
        fuel->setPointsVisible(true);
        chart->addSeries(distance);
        chart->addSeries(fuel);
        // The maxima of each series set its own axis; a missing consumption value counts as 0.
        double longest = 0, most = 0;
        for (int m = 0; m < o.months.size(); ++m) {
            longest = std::max(longest, o.monthlyDistance[m]);
            most = std::max(most, o.monthlyFuelPer100Km[m].value_or(0));
        }
        // addMonthAxes gives the chart its month axis through the distance series; the fuel series
        // then attaches to that same horizontal axis.
        addMonthAxes(chart, distance, o.period, o.months, u"公里"_s, 0, longest);
        auto *right = new QValueAxis;
        right->setLabelFormat(u"%.1f"_s);
        right->setTitleText(u"升/百公里"_s);
        chart->addAxis(right, Qt::AlignRight);
        fuel->attachAxis(chart->axes(Qt::Horizontal).first());
        fuel->attachAxis(right);
        fitAxis(right, 0, most);
        chart->legend()->setAlignment(Qt::AlignBottom);
        for (QLineSeries *s : {distance, fuel})
            connect(s, &QLineSeries::hovered, this, [months, s](const QPointF &p, bool on) {
                if (on)
                    QToolTip::showText(QCursor::pos(), u"%1 %2：%3"_s.arg(months.value(qRound(p.x())), s->name()).arg(p.y(), 0, 'f', 2));
                else
                    QToolTip::hideText();
            });
    }
}

void frmcdgl::openVehicle(const QString &plate)
{
    // An empty plate or a missing open callback is ignored quietly.
    if (plate.isEmpty() || !m_open)
        return;
    QWidget *w = m_open(u"车辆档案"_s);
    // The plate is shown only when the opened window is the vehicle file window.
    if (auto *file = qobject_cast<frmclda *>(w))
        file->showPlate(plate);
}
