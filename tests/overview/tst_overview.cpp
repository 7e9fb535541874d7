#include "chartoutput.h"
#include "datagrid.h"
#include "datamodule.h"
#include "datetime.h"
#include "feekinds.h"
#include "frmcdgl.h"
#include "frmclda.h"
#include "frmfeeall.h"
#include "frmmain.h"
#include "mnemonics.h"
#include "overviewengine.h"
#include "periodbar.h"
#include "settings.h"
#include "testsupport.h"
#include "windows.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QDateEdit>
#include <QHorizontalBarSeries>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPieSeries>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTableView>
#include <QValueAxis>
#include <QtTest>

using namespace overview;
using namespace Qt::StringLiterals;

namespace {

QString day(const QDate &date)
{
    return QString::number(days::fromDate(date), 'f', 0);
}

QString expense(const QString &table, const QString &column, const QString &plate, const QDate &date, double amount)
{
    return u"insert into %1 (车牌号码, 日期, %2) values ('%3', %4, %5);"_s.arg(table, column, plate, day(date))
        .arg(amount);
}

QString fuel(const QString &plate, const QDate &date, double amount, const QString &bought, const QString &pumped)
{
    return u"insert into 燃料费用 (车牌号码, 日期, 金额, 外购油量, 厂内加油量) values ('%1', %2, %3, %4, %5);"_s
        .arg(plate, day(date))
        .arg(amount)
        .arg(bought, pumped);
}

QString trip(const QString &plate, const QDate &date, double distance)
{
    return u"insert into 使用记录 (车牌号码, 发车日期, 行驶公里, 发车地点, 到达地点, 驾驶员) values ('%1', %2, %3, '甲地', '乙地', '张三');"_s
        .arg(plate, day(date))
        .arg(distance);
}

// A trip with its odometer readings; a distance of "null" is a trip whose 行驶公里 was left empty.
QString tripRead(const QString &plate, const QDate &date, const QString &distance, double start, double end)
{
    return u"insert into 使用记录 (车牌号码, 发车日期, 行驶公里, 起始里程, 终止里程) values ('%1', %2, %3, %4, %5);"_s
        .arg(plate, day(date), distance)
        .arg(start)
        .arg(end);
}

QString car(const QString &plate)
{
    return u"insert into 车辆登记 (车牌号码, 车辆类型, 购置日期) values ('%1', '小轿车', %2);"_s.arg(plate, day(QDate(2020, 5, 6)));
}

const Period Quarter{QDate(2025, 1, 1), QDate(2025, 3, 31)};

// A: registered twice, expenses on both end days, a refund, fuel with one quantity empty,
// rows just outside the period. B: cost without distance. C: distance without fuel or
// cost. D: registered, nothing recorded. 未登记: an unregistered plate with cost and distance.
QString fleetFixture()
{
    return car(u"京A"_s) + car(u"京A"_s) + car(u"京B"_s) + car(u"京C"_s) + car(u"京D"_s)
           + expense(u"维修费用"_s, u"合计"_s, u"京A"_s, QDate(2025, 1, 1), 100)
           + fuel(u"京A"_s, QDate(2025, 3, 31), 200, u"30"_s, u"null"_s)
           + expense(u"保险费用"_s, u"金额"_s, u"京A"_s, QDate(2025, 2, 10), -50)
           + expense(u"维修费用"_s, u"合计"_s, u"京A"_s, QDate(2024, 12, 31), 999)
           + expense(u"其它费用"_s, u"费用金额"_s, u"京A"_s, QDate(2025, 4, 1), 999)
           + expense(u"停车费用"_s, u"合计金额"_s, u"京B"_s, QDate(2025, 2, 1), 40)
           + expense(u"维修费用"_s, u"合计"_s, u"未登记"_s, QDate(2025, 2, 1), 500)
           + trip(u"京A"_s, QDate(2025, 1, 1), 400) + trip(u"京A"_s, QDate(2025, 3, 31), 100)
           + trip(u"京A"_s, QDate(2024, 12, 31), 1000) + trip(u"京C"_s, QDate(2025, 2, 2), 300)
           + trip(u"未登记"_s, QDate(2025, 2, 1), 100);
}

// Before the quarter (2024) and in it, each side's litres over five fill-ups unless told:
// 京R20 rises 20 %, 京R10 10 %, 京S drives under 500 km in the quarter, 京T under 500 km in
// the year before, 京U fills up four times in the quarter, 京V three times in the year
// before; those four rise a lot.
QString anomalyFixture()
{
    QString sql;
    struct Case {
        QString plate;
        double beforeKm, beforeL, duringKm, duringL;
        int fillsBefore = 5, fillsDuring = 5;
    };
    for (const Case &c : {Case{u"京R20"_s, 1000, 100, 1000, 120}, Case{u"京R10"_s, 1000, 100, 1000, 110},
                          Case{u"京S"_s, 1000, 100, 400, 80}, Case{u"京T"_s, 400, 40, 1000, 200},
                          Case{u"京U"_s, 1000, 100, 1000, 200, 5, 4}, Case{u"京V"_s, 1000, 100, 1000, 200, 3, 5}}) {
        sql += car(c.plate) + trip(c.plate, QDate(2024, 6, 1), c.beforeKm) + trip(c.plate, QDate(2025, 2, 1), c.duringKm);
        for (int i = 0; i < c.fillsBefore; ++i)
            sql += fuel(c.plate, QDate(2024, 6, 2 + i), 0, QString::number(c.beforeL / c.fillsBefore), u"null"_s);
        for (int i = 0; i < c.fillsDuring; ++i)
            sql += fuel(c.plate, QDate(2025, 2, 2 + i), 0, QString::number(c.duringL / c.fillsDuring / 2),
                        QString::number(c.duringL / c.fillsDuring / 2));
    }
    return sql;
}

// 京P: one trip of five with its 行驶公里 (100 km), the odometer showing 800 km over the
// five, 30000 元 of repairs and 50 L. 京Q: a 200 km trip and one without distance or
// readings (nothing shows it drove more), 60 元 and 20 L: a whole distance.
QString partialFixture()
{
    return car(u"京P"_s) + car(u"京Q"_s) + tripRead(u"京P"_s, QDate(2025, 2, 1), u"100"_s, 1000, 1100)
           + tripRead(u"京P"_s, QDate(2025, 2, 2), u"null"_s, 1100, 1300)
           + tripRead(u"京P"_s, QDate(2025, 2, 3), u"null"_s, 1300, 1500)
           + tripRead(u"京P"_s, QDate(2025, 2, 4), u"0"_s, 1500, 1700)
           + tripRead(u"京P"_s, QDate(2025, 2, 5), u"null"_s, 1700, 1800)
           + expense(u"维修费用"_s, u"合计"_s, u"京P"_s, QDate(2025, 2, 6), 30000)
           + fuel(u"京P"_s, QDate(2025, 2, 6), 0, u"50"_s, u"null"_s)
           + tripRead(u"京Q"_s, QDate(2025, 3, 1), u"200"_s, 5000, 5200) + trip(u"京Q"_s, QDate(2025, 3, 2), 0)
           + expense(u"停车费用"_s, u"合计金额"_s, u"京Q"_s, QDate(2025, 3, 3), 60)
           + fuel(u"京Q"_s, QDate(2025, 3, 3), 0, u"20"_s, u"null"_s);
}

struct Fixture {
    explicit Fixture(const QString &sql = {})
    {
        if (!sql.isEmpty())
            db.exec(sql);
        data = std::make_unique<frmdata>(version::program());
    }
    TestDatabase db;
    PromptLog log;
    std::unique_ptr<frmdata> data;
};

// As a user does it: 自定义, then the two dates, the end first when the period moves later
// (a start after the end shown is refused).
void choosePeriod(PeriodBar *bar, const Period &p)
{
    QComboBox *box = bar->choiceBox();
    box->setCurrentIndex(box->findText(u"自定义"_s));
    if (p.from > bar->endDate()->date()) {
        bar->endDate()->setDate(p.to);
        bar->startDate()->setDate(p.from);
    } else {
        bar->startDate()->setDate(p.from);
        bar->endDate()->setDate(p.to);
    }
}

QStringList monthAxis(ChartPanel *panel)
{
    for (QAbstractAxis *axis : panel->chart()->axes(Qt::Horizontal))
        if (auto *categories = qobject_cast<QBarCategoryAxis *>(axis))
            return categories->categories();
    return {};
}

// Waits until the window shows the figures of the period it shows now.
bool settle(frmcdgl &w)
{
    return waitForJobs(&w) && w.result().period == w.periodBar()->period();
}

QJsonArray readXlsx(const QString &path)
{
    const char *reader = R"(
import json, sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1], read_only=True).worksheets[0]
print(json.dumps([[c.value for c in row] for row in sheet.iter_rows()], ensure_ascii=False, default=str))
)";
    QProcess python;
    python.start(u"/usr/bin/python3"_s, {u"-c"_s, QString::fromUtf8(reader), path});
    python.waitForFinished(60000);
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// The text of the pages a print button's preview prints, read back with pdftotext; one
// string a page, as plain() gives it.
QString plain(const QString &text)
{
    QString folded = text.normalized(QString::NormalizationForm_KC).simplified();
    // Radicals without a compatibility form of their own.
    return folded.replace(u'⻋', u'车').replace(u'⻚', u'页');
}

QStringList printedPages(QPushButton *button, const QString &pdf)
{
    const bool printed = printThroughPreview(button, pdf);
    if (!printed)
        return {};
    QProcess text;
    text.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    text.waitForFinished(60000);
    // The reader gives some characters as their look-alike radicals ("⻋" for "车"), and the
    // blanks as it lays them out: compatibility forms folded, runs of blanks made one.
    QStringList pages;
    for (const QString &page : QString::fromUtf8(text.readAllStandardOutput()).split(u'\f'))
        if (!page.trimmed().isEmpty())
            pages << plain(page);
    return pages;
}

// The value of a row of the exported figures: its part, item and month or note.
QVariant figureOf(const QJsonArray &rows, const QString &part, const QString &item, const QString &of = {})
{
    for (const QJsonValue &row : rows) {
        const QJsonArray cells = row.toArray();
        if (cells.size() >= 5 && cells[0].toString() == part && cells[1].toString() == item
            && (cells[2].isNull() ? QString() : cells[2].toString()) == of)
            return cells[3].toVariant();
    }
    return u"no row %1 %2 %3"_s.arg(part, item, of);
}

} // namespace

class TestOverview : public QObject {
    Q_OBJECT

private slots:
    void periods()
    {
        const QDate today(2025, 8, 20);
        const QList<std::pair<PeriodChoice, Period>> cases{
            {PeriodChoice::ThisMonth, {QDate(2025, 8, 1), today}},
            {PeriodChoice::ThisQuarter, {QDate(2025, 7, 1), today}},
            {PeriodChoice::ThisYear, {QDate(2025, 1, 1), today}},
            {PeriodChoice::Last12Months, {QDate(2024, 9, 1), today}},
        };
        for (const auto &[choice, expected] : cases)
            QCOMPARE(periodFor(choice, today), expected);
        const Period custom{QDate(2020, 2, 3), QDate(2021, 4, 5)};
        QCOMPARE(periodFor(PeriodChoice::Custom, today, custom), custom);
        QCOMPARE(monthsOf(custom).size(), 15);
        QCOMPARE(monthsOf({QDate(2025, 3, 1), QDate(2025, 2, 1)}).size(), 0);

        // The box offers the choices in order, 近12个月 first shown by the overview.
        PeriodBar bar(PeriodChoice::Last12Months);
        bar.setToday(today);
        QStringList items;
        for (int i = 0; i < bar.choiceBox()->count(); ++i)
            items << bar.choiceBox()->itemText(i);
        QCOMPARE(items, (QStringList{u"本月"_s, u"本季度"_s, u"本年"_s, u"近12个月"_s, u"自定义"_s}));
        QCOMPARE(bar.period(), (Period{QDate(2024, 9, 1), today}));
        QVERIFY(!bar.startDate()->isEnabled());
        QSignalSpy changed(&bar, &PeriodBar::changed);
        bar.choiceBox()->setCurrentIndex(0);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(bar.startDate()->date(), QDate(2025, 8, 1));
    }

    // The captions of the months of a period: a month it covers in part says which part.
    void monthCaptions_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("whole months") << QDate(2025, 1, 1) << QDate(2025, 2, 28)
                                      << QStringList{u"2025-01"_s, u"2025-02"_s};
        QTest::newRow("ends inside") << QDate(2025, 11, 1) << QDate(2025, 12, 13)
                                     << QStringList{u"2025-11"_s, u"2025-12\n截至12-13"_s};
        QTest::newRow("starts inside") << QDate(2025, 1, 18) << QDate(2025, 2, 28)
                                       << QStringList{u"2025-01\n自01-18"_s, u"2025-02"_s};
        QTest::newRow("both") << QDate(2024, 12, 31) << QDate(2025, 2, 1)
                              << QStringList{u"2024-12\n自12-31"_s, u"2025-01"_s, u"2025-02\n截至02-01"_s};
        QTest::newRow("inside one month") << QDate(2025, 3, 5) << QDate(2025, 3, 20)
                                          << QStringList{u"2025-03\n03-05至03-20"_s};
        QTest::newRow("leap february") << QDate(2024, 2, 1) << QDate(2024, 2, 29) << QStringList{u"2024-02"_s};
    }
    void monthCaptions()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, captions);
        const Period period{from, to};
        QStringList got;
        for (const QDate &m : monthsOf(period))
            got << monthCaption(period, m);
        QCOMPARE(got, captions);
    }

    // 近12个月 in the window: twelve bars of whole months, this one marked as partial up to
    // today; a custom period cut inside its months marks them; a start after the end is
    // refused with a message and nothing is recomputed.
    void periodInTheWindow()
    {
        Fixture f(fleetFixture());
        frmcdgl w(*f.data);
        w.resize(1400, 900);
        w.show();
        QVERIFY(settle(w));
        const QDate today = QDate::currentDate();
        QCOMPARE(w.result().period, (Period{QDate(today.year(), today.month(), 1).addMonths(-11), today}));
        QStringList months = monthAxis(w.chart(u"每月费用构成"_s));
        QCOMPARE(months.size(), 12);
        QCOMPARE(months.first(), QDate(today.year(), today.month(), 1).addMonths(-11).toString(u"yyyy-MM"_s));
        const bool lastDay = today.day() == today.daysInMonth();
        QCOMPARE(months.last(), today.toString(u"yyyy-MM"_s) + (lastDay ? QString() : u"<br>截至"_s + today.toString(u"MM-dd"_s)));
        for (int m = 0; m < 11; ++m)
            QCOMPARE(months[m].size(), 7);
        QCOMPARE(monthAxis(w.chart(u"每月行驶里程与油耗"_s)), months);

        choosePeriod(w.periodBar(), {QDate(2024, 12, 31), QDate(2025, 2, 1)});
        QVERIFY(settle(w));
        QCOMPARE(monthAxis(w.chart(u"每月费用构成"_s)),
                 (QStringList{u"2024-12<br>自12-31"_s, u"2025-01"_s, u"2025-02<br>截至02-01"_s}));

        // Beyond two years a month is too narrow for its note: the title carries it.
        choosePeriod(w.periodBar(), {QDate(2023, 1, 15), QDate(2025, 2, 1)});
        QVERIFY(settle(w));
        QCOMPARE(monthAxis(w.chart(u"每月费用构成"_s)).size(), 26);
        QCOMPARE(monthAxis(w.chart(u"每月费用构成"_s)).first(), u"2023-01"_s);
        QCOMPARE(w.chart(u"每月费用构成"_s)->chart()->title(), u"每月费用构成（2023-01 自01-15，2025-02 截至02-01）"_s);
        choosePeriod(w.periodBar(), {QDate(2024, 12, 31), QDate(2025, 2, 1)});
        QVERIFY(settle(w));
        QCOMPARE(w.chart(u"每月费用构成"_s)->chart()->title(), u"每月费用构成"_s);

        // The start set after the end, then the end set before the start: both refused.
        QSignalSpy computed(&w, &frmcdgl::computed);
        w.periodBar()->startDate()->setDate(QDate(2025, 3, 1));
        QCOMPARE(f.log.shown.size(), 1);
        QCOMPARE(f.log.lastText(), u"开始日期不能晚于结束日期，请重新选择期间。"_s);
        QCOMPARE(w.periodBar()->startDate()->date(), QDate(2024, 12, 31));
        w.periodBar()->endDate()->setDate(QDate(2024, 12, 1));
        QCOMPARE(f.log.shown.size(), 2);
        QCOMPARE(w.periodBar()->endDate()->date(), QDate(2025, 2, 1));
        QVERIFY(!w.computing());
        QCOMPARE(computed.size(), 0);
        QCOMPARE(w.periodBar()->period(), (Period{QDate(2024, 12, 31), QDate(2025, 2, 1)}));
        // A start on the end day is a period of one day.
        w.periodBar()->startDate()->setDate(QDate(2025, 2, 1));
        QVERIFY(settle(w));
        QCOMPARE(f.log.shown.size(), 2);
        QCOMPARE(monthAxis(w.chart(u"每月费用构成"_s)), (QStringList{u"2025-02<br>截至02-01"_s}));
    }

    // The figures and series against what the fixture's rows give by hand, and the totals
    // against the expense totals' work table.
    void fleetFigures()
    {
        Fixture f(fleetFixture());
        const FleetOverview o = computeFleet(f.data->adoConn.handle(), Quarter);
        QCOMPARE(o.totalCost, 290.0);
        QCOMPARE(o.distance, 800.0);
        QCOMPARE(o.fuel, 30.0);
        // Only 京A has cost and distance, and fuel and distance: 京B paid without driving, 京C
        // drove without fuel or cost.
        QCOMPARE(o.costPerKm.value, 0.5);
        QCOMPARE(o.costPerKm.vehicles, 1);
        QCOMPARE(o.fuelPer100Km.value, 6.0);
        QCOMPARE(o.fuelPer100Km.vehicles, 1);
        QCOMPARE(o.trips, 3);
        QCOMPARE(o.vehicles, 4);

        const int fix = int(FeeKind::Fix), fuelKind = int(FeeKind::Fuel), parking = int(FeeKind::Parking),
                  insurance = int(FeeKind::Insurance);
        QList<double> kinds(9, 0);
        kinds[fix] = 100;
        kinds[fuelKind] = 200;
        kinds[parking] = 40;
        kinds[insurance] = -50;
        QCOMPARE(o.kindCost, kinds);

        QCOMPARE(o.months, (QList<QDate>{QDate(2025, 1, 1), QDate(2025, 2, 1), QDate(2025, 3, 1)}));
        QCOMPARE(o.monthlyCost[fix], (QList<double>{100, 0, 0}));
        QCOMPARE(o.monthlyCost[fuelKind], (QList<double>{0, 0, 200}));
        QCOMPARE(o.monthlyCost[insurance], (QList<double>{0, -50, 0}));
        QCOMPARE(o.monthlyCost[parking], (QList<double>{0, 40, 0}));
        QCOMPARE(o.monthlyDistance, (QList<double>{400, 300, 100}));
        QCOMPARE(o.monthlyFuel, (QList<double>{0, 0, 30}));
        // Over 京A alone, the one vehicle with fuel and distance: in February only 京C drove.
        QCOMPARE(o.monthlyFuelPer100Km, (QList<std::optional<double>>{0.0, std::nullopt, 30.0}));

        // 京A: 250 over 500 km; 京C drove without cost, 京B paid without driving.
        QCOMPARE(o.topCostPerKm.size(), 1);
        QCOMPARE(o.topCostPerKm[0].plate, u"京A"_s);
        QCOMPARE(*o.topCostPerKm[0].costPerKm, 0.5);
        QCOMPARE(o.costWithoutDistance.size(), 1);
        QCOMPARE(o.costWithoutDistance[0].plate, u"京B"_s);
        QCOMPARE(o.costWithoutDistance[0].cost, 40.0);

        frmfeeall::rebuildTotals(*f.data, Quarter.from, Quarter.to);
        Dataset sum(&f.data->adoConn, u"sum"_s);
        sum.setSql(u"select sum(合计) from 费用合计"_s);
        sum.open();
        QCOMPARE(sum.field(0).asFloat(), o.totalCost);

        // An empty period: zeros, and no quotient.
        const FleetOverview none = computeFleet(f.data->adoConn.handle(), {QDate(2030, 1, 1), QDate(2030, 1, 31)});
        QCOMPARE(none.totalCost, 0.0);
        QCOMPARE(none.distance, 0.0);
        QVERIFY(!none.costPerKm.value && none.costPerKm.vehicles == 0);
        QVERIFY(!none.fuelPer100Km.value && none.fuelPer100Km.vehicles == 0);
        QVERIFY(none.topCostPerKm.isEmpty() && none.costWithoutDistance.isEmpty());
        QCOMPARE(none.monthlyFuelPer100Km, (QList<std::optional<double>>{std::nullopt}));
        QCOMPARE(none.vehicles, 4);
    }

    void anomalies()
    {
        Fixture f(anomalyFixture());
        const FleetOverview o = computeFleet(f.data->adoConn.handle(), Quarter);
        QCOMPARE(o.anomalies.size(), 1);
        const FuelAnomaly &a = o.anomalies[0];
        QCOMPARE(a.plate, u"京R20"_s);
        QCOMPARE(a.before, 10.0);
        QCOMPARE(a.during, 12.0);
        QVERIFY(qAbs(a.rise - 0.2) < 1e-12);
        QCOMPARE(a.fillsBefore, 5);
        QCOMPARE(a.fillsDuring, 5);

        // The window states the rule with its figures.
        frmcdgl w(*f.data);
        w.show();
        choosePeriod(w.periodBar(), Quarter);
        QVERIFY(settle(w));
        QCOMPARE(w.anomalyGrid()->dataset()->recordCount(), 1);
        const QString rule = w.anomalyRule()->text();
        for (const QString &part : {u"15%"_s, u"500公里"_s, u"5次加油记录"_s, u"此前12个月"_s})
            QVERIFY2(rule.contains(part), qPrintable(rule));
    }

    // Each per-km figure is taken over the vehicles that have both its parts, with their
    // count beside it; a vehicle whose distance is partial is listed apart, never ranked nor
    // counted. Figures against the fixture's rows worked out by hand.
    void coverageAndPartialDistance()
    {
        Fixture f(fleetFixture() + partialFixture());
        const FleetOverview o = computeFleet(f.data->adoConn.handle(), Quarter);
        // Cost per km: 京A 250 over 500 km and 京Q 60 over 200 km; fuel: 京A 30 L and 京Q 20 L
        // over the same 700 km. 京P (partial), 京B (no distance), 京C (no cost, no fuel) stay out.
        QCOMPARE(o.costPerKm.vehicles, 2);
        QCOMPARE(o.costPerKm.numerator, 310.0);
        QCOMPARE(o.costPerKm.distance, 700.0);
        QCOMPARE(*o.costPerKm.value, 310.0 / 700);
        QCOMPARE(o.fuelPer100Km.vehicles, 2);
        QCOMPARE(*o.fuelPer100Km.value, 100 * 50.0 / 700);
        QCOMPARE(o.distance, 800.0 + 100 + 200);
        // The monthly consumption over the same two: February none of them drove, March both.
        QCOMPARE(o.monthlyFuelPer100Km, (QList<std::optional<double>>{0.0, std::nullopt, 100 * 50.0 / 300}));
        QStringList ranked;
        for (const VehicleCost &v : o.topCostPerKm)
            ranked << v.plate;
        QCOMPARE(ranked, (QStringList{u"京A"_s, u"京Q"_s}));
        QCOMPARE(o.partialDistance.size(), 1);
        const PartialDistance &p = o.partialDistance[0];
        QCOMPARE(p.plate, u"京P"_s);
        QCOMPARE(p.cost, 30000.0);
        QCOMPARE(p.distance, 100.0);
        QCOMPARE(p.odometerDistance, 800.0);
        QCOMPARE(p.trips, 5);
        QCOMPARE(p.tripsWithoutDistance, 4);

        frmcdgl w(*f.data);
        w.resize(1400, 900);
        w.show();
        choosePeriod(w.periodBar(), Quarter);
        QVERIFY(settle(w));
        const QString perKm = w.figure(u"每公里费用"_s)->text();
        QVERIFY2(perKm.contains(u"0.44 元/公里"_s) && perKm.contains(u"计入 2 辆车"_s), qPrintable(perKm));
        const QString fuel = w.figure(u"百公里油耗"_s)->text();
        QVERIFY2(fuel.contains(u"7.14 升"_s) && fuel.contains(u"计入 2 辆车"_s), qPrintable(fuel));
        auto *bars = qobject_cast<QHorizontalBarSeries *>(w.chart(u"每公里费用最高的车辆"_s)->chart()->series().value(0));
        QVERIFY(bars);
        // The highest at the top: the last value of the set.
        QCOMPARE(bars->barSets()[0]->count(), 2);
        QCOMPARE(bars->barSets()[0]->at(1), 0.5);
        QCOMPARE(bars->barSets()[0]->at(0), 0.3);
        QCOMPARE(w.partialDistance()->count(), 1);
        QVERIFY(w.partialDistance()->item(0)->text().startsWith(u"京P"_s));
        QVERIFY(w.partialDistance()->item(0)->toolTip().contains(u"800.0 公里"_s));
        QCOMPARE(w.withoutDistance()->count(), 1);
        QVERIFY(w.findChild<QLabel *>(u"partialDistanceRule"_s)->text().contains(u"未填行驶公里"_s));

        // A double click on the partial vehicle opens its file.
        QString opened;
        frmcdgl navigable(*f.data, [&](const QString &item) {
            opened = item;
            return nullptr;
        });
        navigable.resize(1400, 900);
        navigable.show();
        choosePeriod(navigable.periodBar(), Quarter);
        QVERIFY(settle(navigable));
        QListWidget *list = navigable.partialDistance();
        const QRect r = list->visualItemRect(list->item(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(opened, u"车辆档案"_s);

        // The vehicle file says so too, and gives no per-km figure; a whole distance has them.
        frmclda file(*f.data);
        file.resize(1400, 900);
        file.show();
        for (const QString &plate : {u"京P"_s, u"京Q"_s}) {
            typeKeys(file.plateBox(), plate);
            QTest::keyClick(file.plateBox()->lineEdit(), Qt::Key_Return);
            QVERIFY(waitForJobs(&file));
            choosePeriod(file.periodBar(), Quarter);
            QVERIFY(waitForJobs(&file));
            const QString totals = file.totals()->text();
            if (plate == u"京P"_s) {
                QVERIFY2(totals.contains(u"每公里费用 —　百公里油耗 —"_s), qPrintable(totals));
                QVERIFY2(totals.contains(u"里程不全：5 次出车中 4 次未填行驶公里，里程表读数显示 800.0 公里，已填 100.0 公里"_s),
                         qPrintable(totals));
            } else {
                QVERIFY2(totals.contains(u"每公里费用 0.30　百公里油耗 10.00"_s), qPrintable(totals));
                QVERIFY2(!totals.contains(u"里程不全"_s), qPrintable(totals));
            }
        }
        QVERIFY(f.log.shown.isEmpty());
    }

    // The window shows the engine's figures as cards, chart series and grids.
    void fleetWindow()
    {
        Fixture f(fleetFixture() + anomalyFixture());
        frmcdgl w(*f.data);
        w.resize(1400, 900);
        w.show();
        QVERIFY(settle(w));
        QCOMPARE(w.result().period, periodFor(PeriodChoice::Last12Months, QDate::currentDate()));
        choosePeriod(w.periodBar(), Quarter);
        QVERIFY(settle(w));
        const FleetOverview expected = computeFleet(f.data->adoConn.handle(), Quarter);
        QCOMPARE(w.result().totalCost, expected.totalCost);
        QVERIFY(w.figure(u"总费用"_s)->text().contains(u"290.00 元"_s));
        QVERIFY(w.figure(u"在册车辆"_s)->text().contains(u"<b>10</b>"_s));

        // Stacked columns: the nine kinds in tab order, a value per month.
        auto *stacked = qobject_cast<QStackedBarSeries *>(w.chart(u"每月费用构成"_s)->chart()->series().value(0));
        QVERIFY(stacked);
        QCOMPARE(stacked->count(), 9);
        for (int k = 0; k < 9; ++k) {
            QCOMPARE(stacked->barSets()[k]->label(), feeKinds()[k].table);
            for (int m = 0; m < 3; ++m)
                QCOMPARE(stacked->barSets()[k]->at(m), expected.monthlyCost[k][m]);
        }
        // The donut holds the kinds with a positive total.
        auto *pie = qobject_cast<QPieSeries *>(w.chart(u"费用类别占比"_s)->chart()->series().value(0));
        QVERIFY(pie);
        QCOMPARE(pie->sum(), 100.0 + 200 + 40);
        // Bars: the vehicles with distance, the highest cost per km at the top (last set value).
        auto *bars = qobject_cast<QHorizontalBarSeries *>(w.chart(u"每公里费用最高的车辆"_s)->chart()->series().value(0));
        QVERIFY(bars);
        QCOMPARE(bars->barSets()[0]->count(), expected.topCostPerKm.size());
        QCOMPARE(bars->barSets()[0]->at(bars->barSets()[0]->count() - 1), *expected.topCostPerKm[0].costPerKm);
        QCOMPARE(w.withoutDistance()->count(), 1);
        QVERIFY(w.withoutDistance()->item(0)->text().startsWith(u"京B"_s));
        const auto lines = w.chart(u"每月行驶里程与油耗"_s)->chart()->series();
        QCOMPARE(lines.size(), 2);
        const auto distance = static_cast<QLineSeries *>(lines[0])->points();
        QCOMPARE(distance.size(), 3);
        for (int m = 0; m < 3; ++m)
            QCOMPARE(distance[m].y(), expected.monthlyDistance[m]);

        // The anomaly grid and the figures grid.
        QCOMPARE(w.anomalyGrid()->dataset()->recordCount(), 1);
        QCOMPARE(w.anomalyGrid()->cellText(0, 0), u"京R20"_s);
        QCOMPARE(w.anomalyGrid()->cellText(0, 3), u"20.00"_s);

        // An empty period shows "—" for the quotients, never a division error.
        choosePeriod(w.periodBar(), {QDate(2030, 1, 1), QDate(2030, 1, 31)});
        QVERIFY(settle(w));
        QVERIFY(w.figure(u"每公里费用"_s)->text().contains(u"—"_s));
        QVERIFY(w.figure(u"百公里油耗"_s)->text().contains(u"—"_s));
        QVERIFY(f.log.shown.isEmpty());
    }

    // Money in 万元 once amounts are large, 元 below; the value axis of each chart.
    void axesAndLabels_data()
    {
        QTest::addColumn<double>("repair");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("januaryBar");
        QTest::newRow("元") << 99800.0 << u"元"_s << 99900.0;
        QTest::newRow("万元") << 599900.0 << u"万元"_s << 60.0;
    }
    void axesAndLabels()
    {
        QFETCH(double, repair);
        QFETCH(QString, unit);
        QFETCH(double, januaryBar);
        // 京A's January repairs are 100 元 in the fixture.
        Fixture f(fleetFixture() + expense(u"维修费用"_s, u"合计"_s, u"京A"_s, QDate(2025, 1, 2), repair) + anomalyFixture());
        frmcdgl w(*f.data);
        w.resize(1400, 900);
        w.show();
        choosePeriod(w.periodBar(), Quarter);
        QVERIFY(settle(w));
        QChart *cost = w.chart(u"每月费用构成"_s)->chart();
        auto *y = qobject_cast<QValueAxis *>(cost->axes(Qt::Vertical).value(0));
        QVERIFY(y);
        QCOMPARE(y->titleText(), unit);
        QVERIFY(y->labelsVisible());
        QVERIFY(y->max() >= januaryBar && y->max() < januaryBar * 2);
        auto *stacked = qobject_cast<QStackedBarSeries *>(cost->series().value(0));
        QCOMPARE(stacked->barSets()[int(FeeKind::Fix)]->at(0), januaryBar);
        // The money itself is unchanged wherever it is written.
        QVERIFY(w.figure(u"总费用"_s)->text().contains(QLocale(QLocale::Chinese, QLocale::China).toString(290 + repair, 'f', 2)));

        // Counts read as whole numbers in the figures; the donut's shares stand in its legend only.
        DataGrid *grid = w.figuresGrid();
        QStringList counts;
        for (int r = 0; r < grid->dataset()->recordCount(); ++r)
            if (grid->cellText(r, 1) == u"出车次数"_s || grid->cellText(r, 1) == u"在册车辆"_s)
                counts << grid->cellText(r, 3);
        QCOMPARE(counts, (QStringList{u"9"_s, u"10"_s}));
        auto *pie = qobject_cast<QPieSeries *>(w.chart(u"费用类别占比"_s)->chart()->series().value(0));
        QVERIFY(pie && pie->count() >= 2);
        for (QPieSlice *slice : pie->slices()) {
            QVERIFY(!slice->isLabelVisible());
            QVERIFY2(slice->label().endsWith(u"%"_s), qPrintable(slice->label()));
        }

        // Small distances: whole-kilometre ticks, never "0, 1, 1, 2".
        f.data->adoConn.execute(trip(u"京A"_s, QDate(2026, 1, 5), 2).chopped(1)); // one statement, without its ";"
        choosePeriod(w.periodBar(), {QDate(2026, 1, 1), QDate(2026, 1, 31)});
        QVERIFY(settle(w));
        auto *km = qobject_cast<QValueAxis *>(w.chart(u"每月行驶里程与油耗"_s)->chart()->axes(Qt::Vertical).value(0));
        QVERIFY(km && km->labelsVisible());
        QVERIFY2((km->max() - km->min()) / (km->tickCount() - 1) >= 1, qPrintable(QString::number(km->tickCount())));
        QVERIFY(km->max() >= 2);

        // An empty period: every value axis without labels or grid lines.
        choosePeriod(w.periodBar(), {QDate(2030, 1, 1), QDate(2030, 1, 31)});
        QVERIFY(settle(w));
        for (ChartPanel *panel : w.charts())
            for (QAbstractAxis *axis : panel->chart()->axes())
                if (auto *values = qobject_cast<QValueAxis *>(axis)) {
                    QVERIFY2(!values->labelsVisible(), qPrintable(panel->name()));
                    QVERIFY2(!values->isGridLineVisible(), qPrintable(panel->name()));
                }
        QVERIFY(f.log.shown.isEmpty());
    }

    // A recomputation started while one runs replaces it: only the latest period is shown.
    void recomputationReplaces()
    {
        Fixture f(fleetFixture());
        frmcdgl w(*f.data);
        QSignalSpy computed(&w, &frmcdgl::computed);
        choosePeriod(w.periodBar(), {QDate(2000, 1, 1), QDate(2030, 12, 31)});
        choosePeriod(w.periodBar(), Quarter);
        QVERIFY(settle(w));
        QTest::qWait(50);
        QCOMPARE(w.result().period, Quarter);
        QCOMPARE(w.result().totalCost, 290.0);
        // The window's first period and the wide one were given up, never shown.
        QCOMPARE(computed.size(), 1);
    }

    // Export of the figures read back with openpyxl; a chart saved as PNG and as a one-page PDF.
    void outputs()
    {
        Fixture f(fleetFixture());
        frmcdgl w(*f.data);
        w.resize(1400, 900);
        w.show();
        choosePeriod(w.periodBar(), Quarter);
        QVERIFY(settle(w));
        const QString xlsx = f.db.folder() + u"/指标.xlsx"_s;
        f.log.files << xlsx;
        QTest::mouseClick(w.exportFiguresButton(), Qt::LeftButton);
        const QJsonArray rows = readXlsx(xlsx);
        QVERIFY2(rows.size() >= 7, qPrintable(QString::number(rows.size())));
        QCOMPARE(figureOf(rows, u"指标"_s, u"总费用"_s), 290.0);
        QCOMPARE(figureOf(rows, u"指标"_s, u"每公里费用"_s, u"有费用且里程完整的车辆"_s), 0.5);
        QCOMPARE(figureOf(rows, u"指标"_s, u"百公里油耗"_s, u"有油量且里程完整的车辆"_s), 6.0);
        QCOMPARE(figureOf(rows, u"指标"_s, u"出车次数"_s), 3.0);

        ChartPanel *chart = w.chart(u"每月费用构成"_s);
        const QString png = f.db.folder() + u"/chart"_s;
        const QString pdf = f.db.folder() + u"/chart.pdf"_s;
        f.log.files << png << pdf;
        f.log.fileTypes << 0 << 1;
        QTest::mouseClick(chart->saveButton(), Qt::LeftButton);
        QTest::mouseClick(chart->saveButton(), Qt::LeftButton);
        QImage image(png + u".png"_s);
        QVERIFY(!image.isNull());
        QVERIFY(image.width() >= 800 && image.height() >= 500);
        // Not a blank picture: the columns are drawn in their kinds' colours.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                colours.insert(image.pixel(x, y));
        QVERIFY(colours.size() > 20);
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        QCOMPARE(bytes.count(QByteArrayView("/Type /Page\n")) + bytes.count(QByteArrayView("/Type /Page ")) +
                     bytes.count(QByteArrayView("/Type /Page>")) + bytes.count(QByteArrayView("/Type /Page/")),
                 1);
        QVERIFY(!QFile::exists(pdf + u".part"_s));
        QVERIFY(f.log.shown.isEmpty());
    }

    // The figures export holds the numbers behind every chart, as the charts show them, under
    // a first line naming its period; the anomaly export ends with its rows. Every printout
    // carries the unit's name and the day it was printed.
    void exportsAndPrints()
    {
        Fixture f(fleetFixture() + partialFixture() + anomalyFixture());
        settings::setValue(u"Office/unit"_s, u"城东供电所车队"_s);
        frmcdgl w(*f.data);
        w.resize(1400, 900);
        w.show();
        choosePeriod(w.periodBar(), {QDate(2025, 1, 1), QDate(2025, 3, 20)});
        QVERIFY(settle(w));
        const QString heading = u"车队概览 · 指标 · 2025-01-01 至 2025-03-20"_s;

        const QString xlsx = f.db.folder() + u"/指标.xlsx"_s;
        f.log.files << xlsx;
        QTest::mouseClick(w.exportFiguresButton(), Qt::LeftButton);
        QCOMPARE(f.log.fileRequests.last().presetName, u"车队概览指标_2025-01-01至2025-03-20"_s);
        const QJsonArray rows = readXlsx(xlsx);
        QVERIFY(rows.size() > 10);
        QCOMPARE(rows[0].toArray()[0].toString(), heading);
        QCOMPARE(rows[1].toArray()[0].toString(), u"部分"_s);
        auto near = [](const QVariant &exported, double shown) {
            return exported.canConvert<double>() && qAbs(exported.toDouble() - shown) < 0.005 + 1e-9;
        };
        // Monthly cost by kind: every bar of the stacked chart, March captioned as partial.
        auto *stacked = qobject_cast<QStackedBarSeries *>(w.chart(u"每月费用构成"_s)->chart()->series().value(0));
        const QStringList months{u"2025-01"_s, u"2025-02"_s, u"2025-03 截至03-20"_s};
        for (QBarSet *set : stacked->barSets())
            for (int m = 0; m < months.size(); ++m)
                QVERIFY2(near(figureOf(rows, u"每月费用"_s, set->label(), months[m]), set->at(m)),
                         qPrintable(set->label() + months[m]));
        QCOMPARE(figureOf(rows, u"每月费用"_s, u"维修费用"_s, u"2025-02"_s).toDouble(), 30000.0);
        // The donut's kinds.
        auto *pie = qobject_cast<QPieSeries *>(w.chart(u"费用类别占比"_s)->chart()->series().value(0));
        for (QPieSlice *slice : pie->slices())
            QVERIFY(near(figureOf(rows, u"费用类别"_s, slice->label().section(u' ', 0, 0)), slice->value()));
        // The ranking, highest first, and the vehicles it leaves out.
        auto *bars = qobject_cast<QHorizontalBarSeries *>(w.chart(u"每公里费用最高的车辆"_s)->chart()->series().value(0));
        QBarSet *ranked = bars->barSets()[0];
        // 京Q 60 元 over 200 km, 京A 50 元 over 400 km (its March 31 rows are outside), then
        // the six vehicles of the anomaly rows, whose fuel cost nothing.
        QCOMPARE(ranked->count(), 8);
        for (int i = 0; i < ranked->count(); ++i) {
            const QString plate = QString::number(i + 1);
            QVariant exported;
            for (const QJsonValue &row : rows)
                if (row.toArray()[0].toString() == u"每公里费用排名"_s
                    && row.toArray()[1].toString().startsWith(u"第%1名 "_s.arg(i + 1))
                    && row.toArray()[2].toString() == u"每公里费用"_s)
                    exported = row.toArray()[3].toVariant();
            QVERIFY2(near(exported, ranked->at(ranked->count() - 1 - i)), qPrintable(plate));
        }
        QCOMPARE(figureOf(rows, u"每公里费用排名"_s, u"第1名 京Q"_s, u"每公里费用"_s).toDouble(), 0.3);
        QCOMPARE(figureOf(rows, u"每公里费用排名"_s, u"第2名 京A"_s, u"行驶里程"_s).toDouble(), 400.0);
        QCOMPARE(figureOf(rows, u"有费用无里程"_s, u"京B"_s, u"费用"_s).toDouble(), 40.0);
        QCOMPARE(figureOf(rows, u"里程不全"_s, u"京P"_s, u"里程表读数显示"_s).toDouble(), 800.0);
        QCOMPARE(figureOf(rows, u"里程不全"_s, u"京P"_s, u"未填行驶公里的出车"_s).toDouble(), 4.0);
        // Distance and consumption by month, as the lines draw them.
        const auto lines = w.chart(u"每月行驶里程与油耗"_s)->chart()->series();
        for (const QPointF &p : static_cast<QLineSeries *>(lines[0])->points())
            QVERIFY(near(figureOf(rows, u"每月行驶里程与油耗"_s, u"行驶里程"_s, months[qRound(p.x())]), p.y()));
        for (const QPointF &p : static_cast<QLineSeries *>(lines[1])->points())
            QVERIFY(near(figureOf(rows, u"每月行驶里程与油耗"_s, u"百公里油耗"_s, months[qRound(p.x())]), p.y()));
        // The cards' figures with what they cover.
        QCOMPARE(figureOf(rows, u"指标"_s, u"每公里费用计入车辆"_s).toDouble(), 8.0);
        QCOMPARE(figureOf(rows, u"指标"_s, u"百公里油耗计入车辆"_s).toDouble(), 7.0);

        // The anomalies: heading with period and rule, the titles, the one row, nothing after it.
        const QString anomalies = f.db.folder() + u"/异常.xlsx"_s;
        f.log.files << anomalies;
        QTest::mouseClick(w.exportAnomaliesButton(), Qt::LeftButton);
        const QJsonArray found = readXlsx(anomalies);
        QCOMPARE(found.size(), 3);
        QVERIFY(found[0].toArray()[0].toString().startsWith(u"车队概览 · 油耗异常 · 2025-01-01 至 2025-03-20 · 油耗异常：本期"_s));
        QCOMPARE(found[1].toArray()[0].toString(), u"车牌号码"_s);
        QCOMPARE(found[2].toArray()[0].toString(), u"京R20"_s);
        QCOMPARE(found[2].toArray()[7].toDouble(), 5.0);

        // Prints: the anomalies, a chart, a vehicle's file; each page stamped.
        const QString stamp = plain(u"城东供电所车队　　打印日期："_s + QDate::currentDate().toString(u"yyyy-MM-dd"_s));
        w.tabs()->setCurrentIndex(1);
        QStringList pages = printedPages(w.printAnomaliesButton(), f.db.folder() + u"/异常.pdf"_s);
        QCOMPARE(pages.size(), 1);
        // (The reader takes the plate's digits as part of the next cell: "京R 10.00".)
        QVERIFY2(pages[0].contains(stamp) && pages[0].contains(u"京R"_s) && pages[0].contains(u"20.00"_s), qPrintable(pages[0]));
        w.tabs()->setCurrentIndex(0);
        pages = printedPages(w.chart(u"每月费用构成"_s)->printButton(), f.db.folder() + u"/图表.pdf"_s);
        QCOMPARE(pages.size(), 1);
        QVERIFY2(pages[0].contains(stamp) && pages[0].contains(u"2025-01-01 至 2025-03-20"_s), qPrintable(pages[0]));
        frmclda file(*f.data);
        file.resize(1400, 900);
        file.show();
        typeKeys(file.plateBox(), u"京P"_s);
        QTest::keyClick(file.plateBox()->lineEdit(), Qt::Key_Return);
        QVERIFY(waitForJobs(&file));
        pages = printedPages(file.printButton(), f.db.folder() + u"/档案.pdf"_s);
        QCOMPARE(pages.size(), 1);
        QVERIFY2(pages[0].contains(stamp) && pages[0].contains(u"京P"_s), qPrintable(pages[0]));
        QVERIFY2(f.log.shown.isEmpty(), qPrintable(f.log.texts().join(u'\n')));
    }

    // The vehicle's list is the union of every table's rows for the plate in the period.
    void vehicleFile()
    {
        const QString extra =
            u"insert into ltdj (登记日期, 车牌号码, \"装用/卸下\", 轮胎编号) values (%1, '京A', '装用', 'T-1');"
            u"insert into 事故管理 (车牌号码, 发生时间, 发生地点, 驾驭员) values ('京A', %2, '十字路口', '李四');"
            u"insert into cldt (rq, cphm, jsy, sfd, mdd, zt) values (%3, '京A', '王五', '甲', '乙', '出车');"
            u"insert into warning (orderID, warningItem, carID, expiretime) values ('01', '保险到期', '京A', %4);"
            u"insert into ltdj (登记日期, 车牌号码, \"装用/卸下\") values (%1, '京B', '卸下');"_s.arg(
                day(QDate(2025, 1, 5)), day(QDate(2025, 2, 6)), day(QDate(2025, 3, 7)), day(QDate(2025, 3, 8)));
        Fixture f(fleetFixture() + extra);
        const VehicleFile v = computeVehicle(f.data->adoConn.handle(), u"京A"_s, Quarter);
        // By hand: 3 expenses and 2 trips in the quarter, a tire, an accident, a board entry, a reminder.
        QStringList got;
        for (const HistoryEntry &e : v.entries)
            got << e.kind + u"|"_s + e.date.toString(Qt::ISODate) + u"|"_s
                       + (e.amount ? QString::number(*e.amount) : QString());
        const QStringList expected{
            u"燃料费用|2025-03-31|200"_s, u"出车|2025-03-31|"_s, u"提醒|2025-03-08|"_s, u"车辆动态|2025-03-07|"_s,
            u"保险费用|2025-02-10|-50"_s, u"事故|2025-02-06|"_s, u"轮胎|2025-01-05|"_s, u"维修费用|2025-01-01|100"_s,
            u"出车|2025-01-01|"_s};
        QCOMPARE(got, expected);
        QCOMPARE(v.totalCost, 250.0);
        QCOMPARE(v.distance, 500.0);
        QCOMPARE(*v.fuelPer100Km, 6.0);
        QCOMPARE(v.monthlyCost, (QList<double>{100, -50, 200}));
        // The whole history spans the rows outside the quarter too.
        QCOMPARE(recordedSpan(f.data->adoConn.handle(), u"京A"_s), (Period{QDate(2024, 12, 31), QDate(2025, 4, 1)}));
        // Filtered by kind.
        QCOMPARE(computeVehicle(f.data->adoConn.handle(), u"京A"_s, Quarter, u"出车"_s).entries.size(), 2);
        // An unregistered plate has its history too, without registration.
        QCOMPARE(computeVehicle(f.data->adoConn.handle(), u"未登记"_s, Quarter).totalCost, 500.0);

        // The window: type-ahead over the plates, the whole history by default.
        frmclda w(*f.data);
        w.resize(1400, 900);
        w.show();
        QCOMPARE(w.plateBox()->count(), 4);
        typeKeys(w.plateBox(), u"京A"_s);
        QTest::keyClick(w.plateBox()->lineEdit(), Qt::Key_Return);
        QVERIFY(waitForJobs(&w));
        QCOMPARE(w.file().plate, u"京A"_s);
        QCOMPARE(w.file().period, (Period{QDate(2024, 12, 31), QDate(2025, 4, 1)}));
        QCOMPARE(w.grid()->dataset()->recordCount(), int(expected.size()) + 3);
        QCOMPARE(w.registrationValue(u"车辆类型"_s)->text(), u"小轿车"_s);
        QVERIFY(w.totals()->text().contains(u"2,248.00"_s));
        choosePeriod(w.periodBar(), Quarter);
        QVERIFY(waitForJobs(&w));
        QCOMPARE(w.grid()->dataset()->recordCount(), int(expected.size()));
        QCOMPARE(w.grid()->cellText(0, 0), u"燃料费用"_s);
        w.kindBox()->setCurrentIndex(w.kindBox()->findText(u"轮胎"_s));
        QVERIFY(waitForJobs(&w));
        QCOMPARE(w.grid()->dataset()->recordCount(), 1);
        w.kindBox()->setCurrentIndex(0);
        QVERIFY(waitForJobs(&w));

        // The cumulative cost ends at the period's total.
        auto *cumulative = static_cast<QLineSeries *>(w.costChart()->chart()->series().value(0));
        QCOMPARE(cumulative->points().last().y(), 250.0);

        // Export with the vehicle's rows, read back.
        const QString xlsx = f.db.folder() + u"/档案.xlsx"_s;
        f.log.files << xlsx;
        QTest::mouseClick(w.exportButton(), Qt::LeftButton);
        const QJsonArray rows = readXlsx(xlsx);
        // The period in the file's name and first line, the columns' titles, the rows.
        QCOMPARE(f.log.fileRequests.last().presetName, u"车辆档案_京A_2025-01-01至2025-03-31"_s);
        QCOMPARE(rows.size(), int(expected.size()) + 2 + 1); // and the footer of sums
        QCOMPARE(rows[0].toArray()[0].toString(), u"车辆档案 · 京A · 2025-01-01 至 2025-03-31"_s);
        QCOMPARE(rows[1].toArray()[0].toString(), u"类别"_s);
        QCOMPARE(rows[2].toArray()[0].toString(), u"燃料费用"_s);
        QCOMPARE(rows[2].toArray()[2].toDouble(), 200.0);

        // An unregistered plate: its rows, an empty registration.
        typeKeys(w.plateBox(), u"未登记"_s);
        QTest::keyClick(w.plateBox()->lineEdit(), Qt::Key_Return);
        QVERIFY(waitForJobs(&w));
        QCOMPARE(w.file().totalCost, 500.0);
        QCOMPARE(w.registrationValue(u"车辆类型"_s)->text(), QString());
        QVERIFY(f.log.shown.isEmpty());
    }

    // Rows that hold a time of day (as older imports stored them) count on their day: the
    // whole last day of a period is in it, and adjacent periods add up to the period of both.
    void rowsWithATimeOfDay()
    {
        auto at = [](const QDate &date, double fraction) { return QString::number(days::fromDate(date) + fraction, 'f', 6); };
        const QString sql =
            car(u"京A"_s) + car(u"京E"_s)
            + u"insert into 维修费用 (车牌号码, 日期, 合计) values ('京A', %1, 30);"
              u"insert into 燃料费用 (车牌号码, 日期, 金额) values ('京A', %2, 78);"
              u"insert into 使用记录 (车牌号码, 发车日期, 行驶公里, 发车地点, 到达地点, 驾驶员) values ('京A', %3, 50, '甲', '乙', '张三');"
              u"insert into 洗车费用 (车牌号码, 日期, 合计金额) values ('京E', %1, 12);"_s
                  .arg(at(QDate(2024, 3, 31), 0.604), at(QDate(2024, 4, 30), 0.999), at(QDate(2024, 3, 31), 0.5));
        Fixture f(sql);
        db::Backend *db = f.data->adoConn.handle();
        const FleetOverview march = computeFleet(db, {QDate(2024, 3, 1), QDate(2024, 3, 31)});
        const FleetOverview april = computeFleet(db, {QDate(2024, 4, 1), QDate(2024, 4, 30)});
        const FleetOverview both = computeFleet(db, {QDate(2024, 3, 1), QDate(2024, 4, 30)});
        QCOMPARE(march.totalCost, 42.0);
        QCOMPARE(march.distance, 50.0);
        QCOMPARE(april.totalCost, 78.0);
        QCOMPARE(both.totalCost, march.totalCost + april.totalCost);
        QCOMPARE(both.monthlyCost[int(FeeKind::Fix)], (QList<double>{30, 0}));
        QCOMPARE(both.monthlyCost[int(FeeKind::Fuel)], (QList<double>{0, 78}));
        QCOMPARE(both.monthlyDistance, (QList<double>{50, 0}));

        // The vehicle file of a vehicle whose only record holds a time shows it.
        frmclda w(*f.data);
        w.show();
        typeKeys(w.plateBox(), u"京E"_s);
        QTest::keyClick(w.plateBox()->lineEdit(), Qt::Key_Return);
        QVERIFY(waitForJobs(&w));
        QCOMPARE(w.file().period, (Period{QDate(2024, 3, 31), QDate(2024, 3, 31)}));
        QCOMPARE(w.grid()->dataset()->recordCount(), 1);
        QCOMPARE(w.file().totalCost, 12.0);
        QVERIFY(w.totals()->text().contains(u"12.00"_s));
    }

    // The menu 统计分析 after the two menus, its items through the real menu, one instance
    // each; a double click in the vehicle file opens the record in its own window on its row.
    void menuAndNavigation()
    {
        Fixture f(fleetFixture()
                  + u"insert into ltdj (登记日期, 车牌号码, \"装用/卸下\") values (%1, '京B', '装用');"
                    u"insert into 事故管理 (车牌号码, 发生时间, 发生地点) values ('京B', %1, '桥上');"
                    u"insert into ltdj (登记日期, 车牌号码, \"装用/卸下\") values (%1, '京A', '装用');"
                    u"insert into 事故管理 (车牌号码, 发生时间, 发生地点) values ('京A', %1, '路口');"
                    u"insert into 违章登记 (车牌号码, 发生时间, 地点, 罚款, 处理状态) values ('京A', %1, '路口', 200, '已缴款');"_s
                        .arg(day(QDate(2025, 1, 9))));
        provideWindows(*f.data);
        MainWindowOptions options;
        options.startDialogs = false;
        options.upgrade.automaticDelayMs = -1;
        frmmain main(options);
        main.resize(1500, 950);
        main.show();
        QStringList menus;
        for (QAction *a : main.menuBar()->actions())
            menus << menuCaption(a->text());
        QCOMPARE(menus.mid(0, 3), (QStringList{u"基础资料设置"_s, u"每日提醒"_s, u"统计分析"_s}));
        QMenu *menu = main.menuBar()->actions()[2]->menu();
        QStringList items;
        for (QAction *a : menu->actions())
            items << menuCaption(a->text());
        QCOMPARE(items, (QStringList{u"车队概览"_s, u"车辆档案"_s}));

        for (int round = 0; round < 2; ++round)
            for (QAction *a : menu->actions())
                QVERIFY(chooseMenuItem(menu, a, &main));
        QCOMPARE(main.tabBar()->count(), 2);
        auto *overview = qobject_cast<frmcdgl *>(childReference(u"frmcdgl"_s).data());
        auto *file = qobject_cast<frmclda *>(childReference(u"frmclda"_s).data());
        QVERIFY(overview && file);
        QCOMPARE(main.tabBar()->tabText(0), u"车队概览      "_s);
        QVERIFY(settle(*overview));

        // A double click on a vehicle without distance opens its file.
        choosePeriod(overview->periodBar(), Quarter);
        QVERIFY(settle(*overview));
        QListWidget *list = overview->withoutDistance();
        main.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(overview->parentWidget()));
        overview->tabs()->setCurrentIndex(0);
        QVERIFY(list->isVisible());
        const QRect r = list->visualItemRect(list->item(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QVERIFY2(f.log.shown.isEmpty(), qPrintable(f.log.texts().join(u'\n')));
        QVERIFY(waitForJobs(file));
        QCOMPARE(file->file().plate, u"京B"_s);

        // A double click on an expense, trip, tire, accident or violation opens its own window on that row.
        const QList<std::pair<QString, QString>> targets{{u"维修费用"_s, u"frmfeeregister"_s},
                                                         {u"出车"_s, u"frmlcdj"_s},
                                                         {u"轮胎"_s, u"frmltdj"_s},
                                                         {u"事故"_s, u"frmaccident"_s},
                                                         {u"违章"_s, u"frmviolations"_s}};
        for (const auto &[kind, form] : targets) {
            main.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(file->parentWidget()));
            file->showPlate(u"京A"_s);
            QVERIFY(waitForJobs(file));
            int row = -1;
            for (int i = 0; i < file->file().entries.size() && row < 0; ++i)
                if (file->file().entries[i].kind == kind)
                    row = i;
            QVERIFY2(row >= 0, qPrintable(kind));
            const HistoryEntry entry = file->file().entries[row];
            QTableView *view = file->grid()->view();
            const QModelIndex index = view->model()->index(row, 0);
            view->scrollTo(index);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
            QWidget *target = childReference(form);
            QVERIFY2(target, qPrintable(form));
            bool onRow = false;
            for (DataGrid *grid : target->findChildren<DataGrid *>()) {
                Dataset *ds = grid->dataset();
                if (ds && ds->isOpen() && ds->tableName() == entry.table)
                    onRow = onRow || (grid->isVisibleTo(target) && ds->rowIdentity(ds->recNo() - 1) == entry.rowid);
            }
            QVERIFY2(onRow, qPrintable(kind));
        }
        QCOMPARE(childReference(u"frmfeeregister"_s)->findChild<QTabWidget *>()->currentIndex(), int(FeeKind::Fix));

        // Closing frees the window and empties its reference.
        main.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(overview->parentWidget()));
        overview->closeWindow();
        QTRY_VERIFY(!childReference(u"frmcdgl"_s));
        QVERIFY2(f.log.shown.isEmpty(), qPrintable(f.log.texts().join(u'\n')));
    }
};

QTEST_MAIN(TestOverview)
#include "tst_overview.moc"
