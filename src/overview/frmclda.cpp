/*
 * Shows one vehicle's file: its registration, papers, maintenance summary, a history grid and two
 * monthly charts for a chosen period and record kind. Picking a plate sets the period to the span
 * of that vehicle's records and calls refresh, which runs computeVehicle in a Job. Only the latest
 * job's result reaches display, which fills the grid, the totals line, the registration labels and
 * the charts. Double-clicking a history row opens the window of the record's table through the
 * OpenItem callback, and selectRecord then puts that record under the cursor.
 */
#include "frmclda.h"
#include "servicedue.h"
#include "paperlist.h"
#include "chartoutput.h"
#include "datagrid.h"
#include "datamodule.h"
#include "dberror.h"
#include "feekinds.h"
#include "gridexport.h"
#include "gridprint.h"
#include "periodbar.h"
#include "prompts.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QValueAxis>
#include <QVBoxLayout>

using namespace overview;
using namespace Qt::StringLiterals;


namespace {

// The window that holds the records of each table, by its menu item.
QString itemOfTable(const QString &table)
{
    // Every fee-kind table shares the fee entry window. An unknown table yields an empty string,
    // which openRecord treats as having no window to open.
    if (findFeeKind(table))
        return u"费用登记"_s;
    if (table == u"使用记录"_s)
        return u"里程登记"_s;
    if (table == u"ltdj"_s)
        return u"轮胎登记"_s;
    if (table == u"事故管理"_s)
        return u"事故管理"_s;
    if (table == u"违章登记"_s)
        return u"违章登记"_s;
    return {};
}

} // namespace

// Looks through every DataGrid in the window for one showing the given table (name compared
// case-insensitively) and a row with the given rowid. It returns false for a null window or when
// no grid holds the record, so the caller can tell the user.
bool selectRecord(QWidget *window, const QString &table, qint64 rowid)
{
    if (!window)
        return false;
    for (DataGrid *grid : window->findChildren<DataGrid *>()) {
        Dataset *ds = grid->dataset();
        if (!ds)
            continue;
        // A list still being read behind its window is looked at once its rows are there.
        ds->awaitPendingLoad();
        // Grids whose dataset is closed or shows another table are passed over.
        if (!ds->isOpen() || ds->tableName().compare(table, Qt::CaseInsensitive) != 0)
            continue;
        // The scan goes position by position, and the first row with a matching rowid wins.
        for (int position = 0; position < ds->recordCount(); ++position) {
            if (ds->rowIdentity(position) != rowid)
                continue;
            // The grid's tab comes to the front first.
            for (QTabWidget *tabs : window->findChildren<QTabWidget *>())
                for (int i = 0; i < tabs->count(); ++i)
                    if (tabs->widget(i)->isAncestorOf(grid) || tabs->widget(i) == grid)
                        tabs->setCurrentIndex(i);
            // Moving the dataset's cursor makes the record the grid's current row, and focus then
            // goes to its view.
            ds->moveTo(position);
            grid->view()->setFocus();
            return true;
        }
    }
    return false;
}

// Builds the widgets top to bottom and wires them. The final refresh runs with no plate shown, so
// it shows the empty state instead of starting a job.
frmclda::frmclda(frmdata &data, OpenItem open, QWidget *parent)
    : ListWindow(u"车辆档案      "_s, parent), m_data(data), m_open(std::move(open)),
      m_rows(&data.adoConn, u"qryvehiclefile"_s), m_source(&m_rows, false)
{
    setObjectName(u"frmclda"_s);
    auto *top = new QHBoxLayout;
    m_plate = new QComboBox(this);
    m_plate->setEditable(true);
    // NoInsert keeps typed text out of the list, so the list holds only plates read from 车辆登记.
    m_plate->setInsertPolicy(QComboBox::NoInsert);
    m_plate->setMinimumWidth(140);
    // With contains-matching, case-insensitive popup completion, typing part of a plate offers
    // every listed plate that contains it anywhere.
    m_plate->completer()->setFilterMode(Qt::MatchContains);
    m_plate->completer()->setCompletionMode(QCompleter::PopupCompletion);
    m_plate->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    {
        // A short-lived dataset that ends with the block. Null plates are skipped, so no empty
        // entry appears.
        Dataset plates(&data.adoConn, u"qryplates"_s);
        plates.setSql(u"select distinct 车牌号码 from 车辆登记"_s);
        plates.open();
        for (plates.first(); !plates.eof(); plates.next())
            if (!plates.field(0).isNull())
                m_plate->addItem(plates.field(0).asString());
    }
    // No plate is selected at first, so the window opens without a vehicle.
    m_plate->setCurrentIndex(-1);
    m_period = new PeriodBar(PeriodChoice::Custom, this);
    m_kind = new QComboBox(this);
    // Index 0, 全部, stands for all kinds, and refresh passes an empty kind for it.
    m_kind->addItem(u"全部"_s);
    m_kind->addItems(historyKinds());
    top->addWidget(new QLabel(u"车牌号码："_s, this));
    top->addWidget(m_plate);
    top->addSpacing(12);
    top->addWidget(m_period);
    top->addSpacing(12);
    top->addWidget(new QLabel(u"类别："_s, this));
    top->addWidget(m_kind);
    top->addStretch(1);
    area()->addLayout(top);

    // The registration, read-only, four pairs to a line.
    auto *box = new QWidget(this);
    // The style applies only to labels carrying the dynamic property value=true, which is set on
    // the value labels below, so captions stay plain.
    box->setStyleSheet(u"QLabel[value=\"true\"] { background: #F4F8FC; border: 1px solid #C8D6E8; padding: 1px 4px; }"_s);
    m_registration = new QGridLayout(box);
    m_registration->setContentsMargins(0, 4, 0, 4);
    {
        Dataset columns(&data.adoConn, u"qrycarcolumns"_s);
        // The always-false condition returns no rows but still gives the table's columns, so the
        // pairs follow whatever columns 车辆登记 has.
        columns.setSql(u"select * from 车辆登记 where 1=0"_s);
        columns.open();
        int cell = 0;
        for (int i = 0; i < columns.fieldCount(); ++i) {
            const QString name = columns.field(i).name();
            // The plate and remark columns are left out, since the plate is already shown in the
            // combo box.
            if (name == u"车牌号码"_s || name == u"备注"_s)
                continue;
            auto *value = new QLabel(box);
            value->setProperty("value", true);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            value->setMinimumWidth(90);
            // Cell n goes to row n/4 with its caption in column (n%4)*2 and its value beside it.
            // For example, the sixth shown column (n=5) lands on row 1, columns 2 and 3.
            m_registration->addWidget(new QLabel(name + u"："_s, box), cell / 4, (cell % 4) * 2);
            m_registration->addWidget(value, cell / 4, (cell % 4) * 2 + 1);
            // Only value columns stretch, so captions keep their natural width.
            for (int c = 0; c < 4; ++c)
                m_registration->setColumnStretch(c * 2 + 1, 1);
            // Each label is kept with its column name so that showRegistration and
            // registrationValue can find it by name.
            m_registrationValues << std::pair{name, value};
            ++cell;
        }
    }
    area()->addWidget(box);
    // The vehicle's papers (licence, policies, photos) below its registration.
    m_papers = new PaperList(data.adoConn, this);
    area()->addWidget(m_papers);
    m_totals = new QLabel(this);
    m_totals->setWordWrap(true);
    m_totals->setTextInteractionFlags(Qt::TextSelectableByMouse);
    area()->addWidget(m_totals);
    // The vehicle's maintenance plan and its services.
    auto *service = new QLabel(this);
    // showRegistration finds this label later by this object name.
    service->setObjectName(u"maintenance"_s);
    service->setWordWrap(true);
    service->setTextInteractionFlags(Qt::TextSelectableByMouse);
    area()->addWidget(service);

    auto *split = new QSplitter(Qt::Horizontal, this);
    m_grid = new DataGrid(&m_source, split);
    m_grid->setBanding(QColor(0xEE, 0xF4, 0xFB));
    auto *charts = new QWidget(split);
    auto *chartsLayout = new QVBoxLayout(charts);
    chartsLayout->setContentsMargins(0, 0, 0, 0);
    m_costChart = new ChartPanel(u"累计费用"_s, charts);
    m_distanceChart = new ChartPanel(u"每月行驶里程"_s, charts);
    for (ChartPanel *c : {m_costChart, m_distanceChart}) {
        // The header is built when it is asked for, so it names the plate and period shown at that
        // time.
        c->setHeader([this, c] { return header() + u" · "_s + c->name(); });
        chartsLayout->addWidget(c, 1);
    }
    split->addWidget(m_grid);
    split->addWidget(charts);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    area()->addWidget(split, 1);

    m_export = addRightButton(u"导出Excel"_s);
    m_print = addRightButton(u"打印"_s);
    connect(addRightButton(u"退出"_s), &QPushButton::clicked, this, &ListWindow::closeWindow);
    connect(m_export, &QPushButton::clicked, this, [this] {
        // Export and print both refuse with a prompt until a vehicle file is shown, because the
        // header and file name come from m_file.
        if (m_file.plate.isEmpty())
            return prompts::plain(u"请先选择车辆"_s);
        prompts::guarded([this] {
            // The file name carries the plate and the shown period's dates in yyyy-MM-dd form,
            // passed through safeFileName.
            ExportGridToXls(*m_grid,
                            safeFileName(u"车辆档案_%1_%2至%3"_s.arg(m_file.plate, m_file.period.from.toString(u"yyyy-MM-dd"_s),
                                                                  m_file.period.to.toString(u"yyyy-MM-dd"_s))),
                            header());
        });
    });
    connect(m_print, &QPushButton::clicked, this, [this] {
        if (m_file.plate.isEmpty())
            return prompts::plain(u"请先选择车辆"_s);
        GridPrintSettings settings;
        settings.title = header();
        prompts::guarded([&] { PreviewGrid(*m_grid, settings); });
    });
    connect(m_grid, &DataGrid::doubleClicked, this, &frmclda::openRecord);
    // activated fires when a plate is picked from the list, and returnPressed fires for a typed
    // plate. Both go through plateChosen.
    connect(m_plate, &QComboBox::activated, this, &frmclda::plateChosen);
    connect(m_plate->lineEdit(), &QLineEdit::returnPressed, this, &frmclda::plateChosen);
    // Changing the period or the kind recomputes for the plate already shown.
    connect(m_period, &PeriodBar::changed, this, &frmclda::refresh);
    connect(m_kind, &QComboBox::currentIndexChanged, this, &frmclda::refresh);
    refresh();
}

// Returns the value label of a registration column, or null for a column not shown, including 车牌号码
// and 备注.
QLabel *frmclda::registrationValue(const QString &column) const
{
    for (const auto &[name, label] : m_registrationValues)
        if (name == column)
            return label;
    return nullptr;
}

QString frmclda::header() const
{
    // Reads m_file, so the header describes the last displayed result rather than the widgets'
    // current choices.
    return u"车辆档案 · %1 · %2"_s.arg(m_file.plate, periodText(m_file.period));
}

void frmclda::plateChosen()
{
    const QString plate = m_plate->currentText().trimmed();
    // Choosing the plate already shown does nothing, so pressing Enter again neither restarts the
    // computation nor resets the period.
    if (plate.isEmpty() || plate == m_shownPlate)
        return;
    showPlate(plate);
}

void frmclda::showPlate(const QString &plate)
{
    prompts::guarded([&] {
        m_shownPlate = plate;
        {
            // The combo box's signals are blocked while its selection is set to match the plate. A
            // plate not in the list is shown as edit text instead.
            const QSignalBlocker block(m_plate);
            const int i = m_plate->findText(plate);
            if (i >= 0)
                m_plate->setCurrentIndex(i);
            else
                m_plate->setEditText(plate);
        }
        // The period is reset to the span of the vehicle's records. A vehicle with no records gets
        // today alone.
        Period span = recordedSpan(m_data.adoConn.handle(), plate);
        if (!span.from.isValid())
            span = {QDate::currentDate(), QDate::currentDate()};
        m_period->setCustom(span);
        // refresh is called here directly. If setCustom also signals a change, this second call
        // cancels the job the first one started.
        refresh();
    });
}

frmclda::~frmclda()
{
    // Job::endAll is given this window, the parent of every job refresh creates, while the
    // window's members still exist.
    Job::endAll(this);
}

bool frmclda::computing() const
{
    // True only while the latest job runs. A replaced job that is still winding down does not
    // count.
    return m_run && m_run->running();
}

void frmclda::refresh()
{
    // The previous job is cancelled and forgotten first, so its late finish fails the job != m_run
    // check and is dropped.
    if (m_run)
        m_run->cancel();
    m_run = nullptr;
    if (m_shownPlate.isEmpty()) {
        // With no plate shown, an empty VehicleFile is displayed directly and no job starts.
        display({});
        return;
    }
    // Index 0 (全部) becomes an empty kind, meaning every kind.
    const QString kind = m_kind->currentIndex() > 0 ? m_kind->currentText() : QString();
    // Plate, period and kind are copied so that the job never reads widgets.
    const QString plate = m_shownPlate;
    const Period period = m_period->period();
    Job::Opener opener;
    // If the opener cannot be obtained, the guarded call reports the error and returns false.
    // m_run stays null and the old display remains.
    if (!prompts::guarded([&] { opener = m_data.adoConn.readerOpener(); }))
        return;
    // The result is shared by the job's body, which fills it, and the finished handler, which
    // shows it.
    auto result = std::make_shared<VehicleFile>();
    auto *job = new Job([plate, period, kind, result](Job::Control &control) {
        *result = computeVehicle(control.reader(), plate, period, kind);
    }, opener, this);
    // deleteLater runs on every finish. Only the latest uncancelled job clears m_run, rethrows any
    // error from its body and displays its result, all in one guarded call, so a failure is
    // reported and nothing is shown.
    connect(job, &Job::finished, this, [this, job, result] {
        job->deleteLater();
        if (job != m_run || job->isCancelled())
            return;
        m_run = nullptr;
        prompts::guarded([&] {
            job->rethrow();
            display(*result);
        });
    });
    // The job is connected and recorded as m_run before it starts, so its finish is handled and
    // not taken for a stale one.
    m_run = job;
    job->start();
}

void frmclda::display(const VehicleFile &file)
{
    prompts::guarded([&] {
        // The file is kept whole: openRecord maps grid rows back to its entries, and the header,
        // export and print read its plate and period.
        m_file = file;
        std::vector<QVariantList> rows;
        // An empty optional becomes a null variant, so its cell stays blank rather than showing
        // zero.
        auto number = [](const std::optional<double> &v) { return v ? QVariant(*v) : QVariant(); };
        for (const HistoryEntry &e : m_file.entries)
            rows.push_back({e.kind, e.date.isValid() ? QVariant(e.date) : QVariant(), number(e.amount), e.text,
                            number(e.distance), number(e.fuel), e.person, e.remark});
        // The field list and each row's values must stay in the same order, with one value per
        // field.
        m_rows.openRows({computedField(u"类别"_s, FieldKind::Text),
                         computedField(u"日期"_s, FieldKind::DateTime),
                         computedField(u"金额"_s, FieldKind::Number),
                         computedField(u"内容"_s, FieldKind::Text),
                         computedField(u"行驶公里"_s, FieldKind::Number),
                         computedField(u"油量"_s, FieldKind::Number),
                         computedField(u"人员"_s, FieldKind::Text),
                         computedField(u"备注"_s, FieldKind::Text)},
                        rows);
        // In the footers, 类别 counts the rows, while 金额, 行驶公里 and 油量 sum them.
        GridColumn date(u"日期"_s, {}, 90);
        GridColumn amount(u"金额"_s, {}, 90);
        amount.displayFormat = u"0.00"_s;
        amount.footer = GridColumn::Footer::Sum;
        GridColumn distance(u"行驶公里"_s, {}, 80);
        distance.footer = GridColumn::Footer::Sum;
        GridColumn fuel(u"油量"_s, {}, 70);
        fuel.footer = GridColumn::Footer::Sum;
        GridColumn first(u"类别"_s, {}, 80);
        first.footer = GridColumn::Footer::Count;
        m_grid->setColumns({first, date, amount, GridColumn(u"内容"_s, {}, 220), distance, fuel,
                            GridColumn(u"人员"_s, {}, 70), GridColumn(u"备注"_s, {}, 160)});
        showRegistration();
        QStringList parts;
        const QList<FeeKindInfo> &kinds = feeKinds();
        // kindCost is indexed like feeKinds(). Only kinds with a nonzero cost are listed, and none
        // are listed for an empty plate.
        for (int k = 0; k < kinds.size() && !m_file.plate.isEmpty(); ++k)
            if (m_file.kindCost[k] != 0)
                parts << u"%1 %2"_s.arg(kinds[k].table, frmcdgl::figureText(m_file.kindCost[k], 2));
        QString partial;
        // When some trips lack a distance, the warning gives the number of trips, how many lack a
        // distance, the odometer distance and the recorded distance. It also says cost per km and
        // fuel per 100 km are not calculated.
        if (const auto &p = m_file.partialDistance)
            partial = u"<br><span style='color:#A05A00'>里程不全：%1 次出车中 %2 次未填行驶公里，里程表读数显示 %3 公里，"
                      u"已填 %4 公里；每公里费用和百公里油耗不计算。</span>"_s
                          .arg(p->trips)
                          .arg(p->tripsWithoutDistance)
                          .arg(frmcdgl::figureText(p->odometerDistance, 1), frmcdgl::figureText(p->distance, 1));
        m_totals->setText(m_file.plate.isEmpty()
                              ? u"请选择车牌号码。"_s
                              : u"<b>总费用 %1 元</b>　行驶里程 %2 公里　每公里费用 %3　百公里油耗 %4　　%5%6"_s.arg(
                                    frmcdgl::figureText(m_file.totalCost, 2), frmcdgl::figureText(m_file.distance, 1),
                                    frmcdgl::figureText(m_file.costPerKm, 2), frmcdgl::figureText(m_file.fuelPer100Km, 2),
                                    parts.join(u"　"_s), partial));
        showCharts();
    });
}

void frmclda::showRegistration()
{
    // Values stay empty when there is no plate or no registration row, so every label is cleared
    // rather than keeping the previous vehicle's data.
    QVariantMap values;
    if (!m_file.plate.isEmpty()) {
        Dataset car(&m_data.adoConn, u"qrycar"_s);
        car.setSql(u"select * from 车辆登记 where 车牌号码=:p1"_s);
        car.setParam(u"p1"_s, m_file.plate);
        car.open();
        if (!car.isEmpty())
            for (const auto &[name, label] : m_registrationValues)
                values.insert(name, car.fieldByName(name).displayText());
    }
    for (const auto &[name, label] : m_registrationValues)
        label->setText(values.value(name).toString());
    if (auto *service = findChild<QLabel *>(u"maintenance"_s))
        service->setText(m_file.plate.isEmpty() ? QString()
                                                : maintenance::vehicleSummary(m_data.adoConn, m_file.plate, QDate::currentDate()));
    // The papers list is pointed at this vehicle's registration row. With no plate, the owner has
    // an empty key.
    m_papers->setOwner({u"车辆登记"_s, m_file.plate});
}

void frmclda::showCharts()
{
    {
        // Each point of the cost line is the running sum of monthly costs up to that month.
        QChart *chart = m_costChart->resetChart();
        QList<double> sums;
        // low and high start at 0, so the range always includes zero. For example, monthly costs
        // 100, -300 and 50 give sums 100, -200 and -150, so low is -200, high is 100 and the scale
        // is chosen for 200.
        double sum = 0, low = 0, high = 0;
        for (int m = 0; m < m_file.months.size(); ++m) {
            sum += m_file.monthlyCost[m];
            sums << sum;
            low = std::min(low, sum);
            high = std::max(high, sum);
        }
        const MoneyScale scale = moneyScale(std::max(high, -low));
        auto *line = new QLineSeries;
        line->setName(u"累计费用（%1）"_s.arg(scale.unit));
        for (int m = 0; m < sums.size(); ++m)
            line->append(m, sums[m] / scale.divisor);
        chart->addSeries(line);
        addMonthAxes(chart, line, m_file.period, m_file.months, scale.unit, low / scale.divisor, high / scale.divisor);
        chart->legend()->setVisible(false);
    }
    {
        QChart *chart = m_distanceChart->resetChart();
        auto *series = new QBarSeries;
        auto *set = new QBarSet(u"行驶里程（公里）"_s);
        set->setColor(QColor(0x59, 0xA1, 0x4F));
        for (double d : m_file.monthlyDistance)
            *set << d;
        series->append(set);
        chart->addSeries(series);
        // The bar axis runs from 0 to the longest month.
        double longest = 0;
        for (double d : m_file.monthlyDistance)
            longest = std::max(longest, d);
        addMonthAxes(chart, series, m_file.period, m_file.months, u"公里"_s, 0, longest);
        chart->legend()->setVisible(false);
    }
}

void frmclda::openRecord()
{
    // recNo is 1-based. Rows were built from m_file.entries in order, so row n is entry n-1.
    if (!m_rows.isOpen() || m_rows.isEmpty() || m_rows.recNo() < 1)
        return;
    const HistoryEntry &e = m_file.entries.value(m_rows.recNo() - 1);
    const QString item = itemOfTable(e.table);
    // Tables with no window, or a window opened without an opener, stop here silently.
    if (item.isEmpty() || !m_open)
        return;
    // The opener returns the window for the menu item. A null window gets no message; a window
    // lacking the record gets one.
    QWidget *w = m_open(item);
    if (w && !selectRecord(w, e.table, e.rowid))
        prompts::plain(u"该记录不在%1的列表中"_s.arg(item));
}
