/*
 * Tests the statistics windows: fuel totals with monthly averages, fuel per hundred kilometres,
 * mileage with a footer sum, expense totals per plate, and the plain fuel list. Each test builds a
 * fresh Fixture, fills the database with insert statements from the small builders below, drives a
 * window through its buttons and checks cells, footers, prompts and the work table. The expense
 * totals are checked against totalsOneByOne, which recomputes them with one query per plate and
 * kind. TotalsGate pauses the background reading of the totals through feetotals::setGate, so
 * cancelling and closing can be tested while a run is under way.
 */
#include "datagrid.h"
#include "datamodule.h"
#include "datetime.h"
#include "frmbglhyl.h"
#include "frmfeeall.h"
#include "feetotals.h"
#include "frmhyltj.h"
#include "frmlctj.h"
#include "frmypjhyl.h"
#include "fuelstats.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QAbstractButton>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>
#include <random>
#include <thread>

namespace {

// Formats the day number from days::fromDate with no decimal places, so it goes into the SQL as a
// whole number literal.
QString day(const QDate &date)
{
    return QString::number(days::fromDate(date), 'f', 0);
}

// A fuel record: plate, date (null when invalid), bought and pumped quantities (null when negative).
QString fuel(const QString &plate, const QDate &date, double bought, double pumped)
{
    // A negative quantity stands for an empty value. For example, fuel(plate, d, 30, -1) stores a
    // null pumped quantity, which the windows count as 0.
    const auto number = [](double v) { return v < 0 ? QStringLiteral("null") : QString::number(v); };
    return QStringLiteral("insert into 燃料费用 (车牌号码, 日期, 外购油量, 厂内加油量) values ('%1', %2, %3, %4);")
        .arg(plate, date.isValid() ? day(date) : QStringLiteral("null"), number(bought), number(pumped));
}

QString trip(const QString &plate, const QDate &departs, double distance)
{
    return QStringLiteral("insert into 使用记录 (车牌号码, 发车日期, 行驶公里) values ('%1', %2, %3);")
        .arg(plate, day(departs), QString::number(distance));
}

// The members are built in declaration order and destroyed in reverse, so data is created after db
// and destroyed before it.
struct Fixture {
    TestDatabase db;
    PromptLog log;
    frmdata data;
};

// Reads columnCount()+1 cells, with c running from 0 through columnCount. The expected rows begin
// with the row number, so a row of perHundredKilometres gives seven cells: "1", "京A1", "50", "0",
// "50", "400", "12.5".
QStringList row(const ComputedGridWindow &w, int r)
{
    QStringList cells;
    for (int c = 0; c < w.table()->columnCount() + 1; ++c)
        cells << w.cell(r, c);
    return cells;
}


// The expense totals as the statements run one by one: per plate and kind a sum,
// null as 0, the grand total over the kinds in the work table's order, empty rows out.
QList<QPair<QString, QList<double>>> totalsOneByOne(frmdata &data, const QDate &from, const QDate &to)
{
    // Parallel to columns by index: k pairs a table with its amount column, for example 燃料费用 with
    // 金额 and 维修费用 with 合计.
    const QStringList tables{"维修费用", "燃料费用", "洗车费用", "养路费用", "停车费用",
                             "保险费用", "年审费用", "路桥费用", "其它费用"};
    const QStringList columns{"合计", "金额", "合计金额", "金额", "合计金额", "金额", "金额", "费用金额", "费用金额"};
    QList<QPair<QString, QList<double>>> result;
    // select distinct gives a plate registered twice one row only, as expenseTotals expects for
    // 京A1.
    Dataset plates(&data.adoConn, QStringLiteral("plates"));
    plates.setSql(QStringLiteral("select distinct 车牌号码 from 车辆登记"));
    plates.open();
    for (plates.first(); !plates.eof(); plates.next()) {
        const QString plate = plates.field(0).asString();
        QList<double> sums;
        double total = 0;
        for (int k = 0; k < tables.size(); ++k) {
            Dataset sum(&data.adoConn, QStringLiteral("sum"));
            // between includes both end days. In expenseTotals a fuel record on from and one on to
            // both count, while the one a day before from does not.
            sum.setSql(QStringLiteral("select sum(%1) as je from %2 where 车牌号码=:p1 and 日期 between :p2 and :p3")
                           .arg(columns[k], tables[k]));
            sum.setParam(QStringLiteral("p1"), plate);
            sum.setParam(QStringLiteral("p2"), QDateTime(from, QTime(0, 0)));
            sum.setParam(QStringLiteral("p3"), QDateTime(to, QTime(0, 0)));
            sum.open();
            // The sum of no rows is null. The leading comment reads it as 0 here, so a kind with
            // no records adds nothing to the total.
            const double je = sum.field(0).asFloat();
            sums << je;
            total += je;
        }
        // A plate whose kinds add up to exactly 0 is left out. For example, 京A2's parking charge
        // of 30 and refund of -30 give no row, and neither does a plate with no records in the
        // period.
        if (total != 0)
            result << qMakePair(plate, sums << total);
    }
    return result;
}

// Reads the grid's dataset as the totals window shows it: the plate from column 0 and ten figures,
// in the same layout totalsOneByOne returns.
QList<QPair<QString, QList<double>>> shownTotals(const frmfeeall &w)
{
    QList<QPair<QString, QList<double>>> rows;
    Dataset *ds = w.grid()->dataset();
    for (int r = 0; r < ds->recordCount(); ++r) {
        QList<double> figures;
        // Columns 1 to 9 hold the nine kinds in the order of the tables list above, and column 10
        // holds the grand total.
        for (int c = 1; c <= 10; ++c)
            figures << ds->valueAt(r, c).toDouble();
        rows << qMakePair(ds->valueAt(r, 0).toString(), figures);
    }
    return rows;
}

// The amount is written with 17 significant digits, enough to reproduce the double exactly, so
// sums such as 1499751.87 reach the database unrounded.
QString expense(const QString &table, const QString &column, const QString &plate, const QDate &date, double amount)
{
    return QStringLiteral("insert into %1 (车牌号码, 日期, %2) values ('%3', %4, %5);")
        .arg(table, column, plate, day(date), QString::number(amount, 'g', 17));
}

void setPeriod(frmfeeall &w, const QDate &from, const QDate &to)
{
    w.startDate()->setDate(from);
    w.endDate()->setDate(to);
}

// "查询", and the wait until the sums computed behind the window are shown.
void query(frmfeeall &w)
{
    QTest::mouseClick(w.queryButton(), Qt::LeftButton);
    QVERIFY(waitForJobs(&w));
}

// Holds the reading of the totals before each kind until let go.
struct TotalsGate {
    // Released once each time the gate is reached. The tests wait on it with tryAcquire and a
    // 10-second limit to know that the run has started.
    QSemaphore reached;
    // Once set, every waiting call and every later call passes straight through, after it has
    // released reached.
    std::atomic<bool> letGo{false};
    TotalsGate()
    {
        // The callback polls letGo every 2 ms. It runs wherever feetotals calls the gate, which is
        // not the test's thread, so the event loop keeps running meanwhile.
        feetotals::setGate([this] {
            reached.release();
            while (!letGo)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
    }
    // Removes the gate, so later runs are not held. The tests keep the gate alive until their run
    // has ended.
    ~TotalsGate() { feetotals::setGate({}); }
};

// Reads plate and total straight from the table the totals window writes, to check what a run left
// behind apart from what the grid shows.
QList<QPair<QString, double>> workTable(frmdata &data)
{
    Dataset check(&data.adoConn, QStringLiteral("check"));
    check.setSql(QStringLiteral("select 车牌号码, 合计 from 费用合计"));
    check.open();
    QList<QPair<QString, double>> rows;
    for (check.first(); !check.eof(); check.next())
        rows << qMakePair(check.field(0).asString(), check.field(1).asFloat());
    return rows;
}

} // namespace

class StatisticsTest : public QObject {
    Q_OBJECT
private slots:
    void twoDecimals_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("half") << 12.5 << QStringLiteral("12.5");
        QTest::newRow("whole") << 12.0 << QStringLiteral("12");
        // 0.125 rounds down to "0.12", not up to "0.13".
        QTest::newRow("half to even") << 0.125 << QStringLiteral("0.12");
        QTest::newRow("thirds") << 100.0 / 3 << QStringLiteral("33.33");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0");
    }
    void twoDecimals()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(fuelstats::twoDecimals(value), text);
    }

    void months_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("months");
        QTest::newRow("same day") << 0 << 1;
        QTest::newRow("15 days") << 15 << 1;
        QTest::newRow("45 days") << 45 << 2;
        QTest::newRow("75 days") << 75 << 2;
        // 75 days still counts as 2 months, while one day more makes 3.
        QTest::newRow("76 days") << 76 << 3;
    }
    void months()
    {
        QFETCH(int, days);
        QFETCH(int, months);
        // The numbers are plain day numbers. Only their difference, days, matters here.
        QCOMPARE(fuelstats::months(1000, 1000 + days), months);
        // The same spans through the window: first and last fuel record of one vehicle.
        Fixture f;
        const QDate first(2024, 1, 1);
        f.db.exec(fuel(QStringLiteral("京A1"), first, 50, 50) + fuel(QStringLiteral("京A1"), first.addDays(days), 0, 0));
        frmypjhyl w(f.data);
        w.show();
        QTest::mouseClick(w.runButton(), Qt::LeftButton);
        // Column 6 of the first vehicle row shows the months. The window has to agree with
        // fuelstats::months for the span between the vehicle's first and last fuel record.
        QCOMPARE(w.cell(1, 6), QString::number(months));
        // The program's date form under the tests' C locale too (LANG=C.UTF-8), not "1 Jan 2024".
        QCOMPARE(w.cell(1, 5), QStringLiteral("2024-01-01至") + first.addDays(days).toString(QStringLiteral("yyyy-MM-dd")));
        QVERIFY(f.log.shown.isEmpty());
    }

    void monthlyAverage()
    {
        Fixture f;
        const QDate first(2024, 1, 1);
        // 京A1 has 60 bought plus 40 pumped, making 100 over a span of 90 days. 京A2 has a single
        // record with an empty pumped quantity. 京A3 has only an undated record. 京A4 has one dated
        // record of 5 plus 5.
        f.db.exec(fuel(QStringLiteral("京A1"), first, 60, 40) + fuel(QStringLiteral("京A1"), first.addDays(90), 0, 0)
                  + fuel(QStringLiteral("京A2"), first, 30, -1)
                  // A vehicle whose only record has no date: totals, no figures, one message.
                  + fuel(QStringLiteral("京A3"), QDate(), 10, 10) + fuel(QStringLiteral("京A4"), first, 5, 5));
        frmypjhyl w(f.data);
        w.show();
        QCOMPARE(w.rowCount(), 5); // title row and four empty rows before the first run
        QCOMPARE(w.cell(1, 1), QString());
        QVERIFY(!w.printButton()->isEnabled());
        QVERIFY(!w.exportButton()->isEnabled());
        QTest::mouseClick(w.runButton(), Qt::LeftButton);
        QCOMPARE(w.rowCount(), 5);
        QCOMPARE(row(w, 1).mid(0, 5), QStringList({"1", "京A1", "60", "40", "100"}));
        // The 90-day span gives 3 months, and 100 / 3 is shown as 33.33.
        QCOMPARE(w.cell(1, 6), QStringLiteral("3"));
        QCOMPARE(w.cell(1, 7), QStringLiteral("33.33"));
        // One record: the average equals the total; an empty pumped quantity counts as 0.
        QCOMPARE(row(w, 2).mid(1), QStringList({"京A2", "30", "0", "30",
                                                QStringLiteral("2024-01-01至2024-01-01"),
                                                "1", "30.00"}));
        // The totals of the undated vehicle are shown, but its span, months and average stay
        // blank. This is the case behind the single message checked below.
        QCOMPARE(row(w, 3).mid(1), QStringList({"京A3", "10", "10", "20", "", "", ""}));
        QCOMPARE(w.cell(4, 7), QStringLiteral("10.00")); // the run went on after the incomplete vehicle
        QCOMPARE(f.log.texts(), QStringList{QStringLiteral("没有正常数据，无法统计")});
        QCOMPARE(f.log.shown.first().caption, QStringLiteral("提示"));
    }

    // The first column's title "序号" reads like the other titles, not greyed out.
    void rowNumberTitleLooksLikeTheOthers()
    {
        Fixture f;
        frmbglhyl w(f.data);
        w.resize(800, 400);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The darkest pixel of a title is its text's colour.
        const auto darkest = [](QWidget *widget, QRect area) {
            // Grabs the area as an image and returns the lowest qGray value in it, from 0 for
            // black to 255 for white.
            const QImage image = widget->grab(area).toImage();
            int least = 255;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    least = std::min(least, qGray(image.pixel(x, y)));
            return least;
        };
        QHeaderView *header = w.table()->horizontalHeader();
        // Here the corner button of the table view, the table's only QAbstractButton child,
        // carries the 序号 title.
        auto *corner = w.table()->findChild<QAbstractButton *>();
        QVERIFY(corner);
        // Both areas are inset by 2 pixels, so section borders and frame lines do not count as
        // text.
        const int title = darkest(header, QRect(header->sectionViewportPosition(0) + 2, 2,
                                               header->sectionSize(0) - 4, header->height() - 4));
        const int number = darkest(corner, corner->rect().adjusted(2, 2, -2, -2));
        // The row-number title may be at most 40 grey levels lighter than the first column's
        // title.
        QVERIFY2(number <= title + 40, qPrintable(QStringLiteral("序号 %1, 车牌号码 %2").arg(number).arg(title)));
    }

    void perHundredKilometres()
    {
        Fixture f;
        const QDate d(2024, 3, 1);
        // Fuel per hundred kilometres is (bought + pumped) / distance × 100. For 京A1 that is 50 /
        // 400 × 100 = 12.5. For 京A3 it is (25 + 35) / (150 + 250) × 100 = 15, and for 京A4 it is 50
        // / 1000 × 100 = 5.
        f.db.exec(fuel(QStringLiteral("京A1"), d, 50, 0) + trip(QStringLiteral("京A1"), d, 400)
                  + fuel(QStringLiteral("京A2"), d, 60, -1) // no trips, between two vehicles with trips
                  + fuel(QStringLiteral("京A3"), d, 25, 35) + trip(QStringLiteral("京A3"), d, 150)
                  + trip(QStringLiteral("京A3"), d, 250) + fuel(QStringLiteral("京A4"), d, 50, -1)
                  + trip(QStringLiteral("京A4"), d, 1000));
        frmbglhyl w(f.data);
        w.show();
        QTest::mouseClick(w.runButton(), Qt::LeftButton);
        QCOMPARE(w.rowCount(), 5);
        QCOMPARE(row(w, 1), QStringList({"1", "京A1", "50", "0", "50", "400", "12.5"}));
        // 京A2 has fuel but no trips, so its distance and rate stay blank. The rows after it are
        // still filled.
        QCOMPARE(row(w, 2), QStringList({"2", "京A2", "60", "0", "60", "", ""}));
        QCOMPARE(row(w, 3), QStringList({"3", "京A3", "25", "35", "60", "400", "15"}));
        QCOMPARE(row(w, 4), QStringList({"4", "京A4", "50", "0", "50", "1000", "5"}));
        QCOMPARE(f.log.texts(), QStringList{QStringLiteral("没有正常数据，无法统计")});

        // A rerun after the data changed shows no figure of the earlier run.
        f.log.clear();
        // After this change 京A1 loses its trips, 京A2 gains 600 km (60 / 600 × 100 = 10), and 京A4
        // loses its fuel and so its row.
        f.db.exec(QStringLiteral("delete from 使用记录 where 车牌号码='京A1';") + trip(QStringLiteral("京A2"), d, 600)
                  + QStringLiteral("delete from 燃料费用 where 车牌号码='京A4';"));
        QTest::mouseClick(w.runButton(), Qt::LeftButton);
        // One title row plus the three vehicles that still have fuel.
        QCOMPARE(w.rowCount(), 4);
        QCOMPARE(row(w, 1), QStringList({"1", "京A1", "50", "0", "50", "", ""}));
        QCOMPARE(row(w, 2), QStringList({"2", "京A2", "60", "0", "60", "600", "10"}));
        // Only 京A1, now without trips, raises the message.
        QCOMPARE(f.log.shown.size(), 1);

        // No fuel records at all: the title row only, no message.
        f.log.clear();
        f.db.exec(QStringLiteral("delete from 燃料费用"));
        QTest::mouseClick(w.runButton(), Qt::LeftButton);
        QCOMPARE(w.rowCount(), 1);
        QVERIFY(f.log.shown.isEmpty());
    }

    void mileageFooter()
    {
        Fixture f;
        const QDate today = QDate::currentDate();
        // Trips of 10.5 + 20 + 30.25 + 7 make the unfiltered footer 67.75.
        f.db.exec(QStringLiteral("insert into 车辆登记 (车牌号码) values ('京A1'), ('京A2');")
                  + trip(QStringLiteral("京A1"), today.addDays(-40), 10.5) + trip(QStringLiteral("京A1"), today.addDays(-3), 20)
                  + trip(QStringLiteral("京A1"), today, 30.25) + trip(QStringLiteral("京A2"), today, 7));
        frmlctj w(f.data);
        w.show();
        DataGrid *grid = w.grid();
        QCOMPARE(grid->dataset()->recordCount(), 4);
        const int distance = 4;
        QCOMPARE(grid->columns()[distance].field, QStringLiteral("行驶公里"));
        // The footer shows two decimals, while the cell below keeps the field's own "10.5".
        QCOMPARE(grid->footerText(distance), QStringLiteral("67.75"));
        QCOMPARE(grid->cellText(0, distance), QStringLiteral("10.5")); // the cells keep the field's format

        FilterBar *bar = w.filterBar();
        // The click lands 4 pixels from the left edge of the plate box, at half its height.
        QTest::mouseClick(bar->plateBox(), Qt::LeftButton, {}, QPoint(4, bar->plateBox()->height() / 2));
        // Index 0 is 京A1 here: three of its trips remain, 10.5 + 20 + 30.25 = 60.75.
        bar->plates()->setCurrentIndex(0);
        QTest::mouseClick(bar->queryButton(), Qt::LeftButton);
        QCOMPARE(grid->dataset()->recordCount(), 3);
        QCOMPARE(grid->footerText(distance), QStringLiteral("60.75"));

        // The period includes a trip departing on the end day.
        QTest::mouseClick(bar->dateBox(), Qt::LeftButton, {}, QPoint(4, bar->dateBox()->height() / 2));
        // With the date filter on, only the trips 3 days ago and today stay, 20 + 30.25 = 50.25.
        // The one 40 days ago falls outside the default period.
        QTest::mouseClick(bar->queryButton(), Qt::LeftButton);
        QCOMPARE(grid->dataset()->recordCount(), 2);
        QCOMPARE(grid->footerText(distance), QStringLiteral("50.25"));

        bar->startDate()->setDate(today.addDays(1));
        bar->endDate()->setDate(today.addDays(2));
        QTest::mouseClick(bar->queryButton(), Qt::LeftButton);
        QCOMPARE(grid->dataset()->recordCount(), 0);
        // An empty result still shows a footer, as 0.00.
        QCOMPARE(grid->footerText(distance), QStringLiteral("0.00"));
    }


    void expenseTotals()
    {
        Fixture f;
        const QDate to(2024, 6, 30), from = to.addDays(-30);
        // Registered out of order: the rows come in plate order, as the plate index holds them.
        f.db.exec(QStringLiteral("insert into 车辆登记 (车牌号码) values ('京A4'), ('京A2'), ('京A1'), ('京A3'), ('京A1');")
                  // both end days counted, the day before not
                  + expense("燃料费用", "金额", "京A1", from, 100) + expense("燃料费用", "金额", "京A1", to, 20.5)
                  + expense("燃料费用", "金额", "京A1", from.addDays(-1), 1000)
                  + expense("维修费用", "合计", "京A1", to, 7)
                  // a charge and an equal refund: absent
                  + expense("停车费用", "合计金额", "京A2", to, 30) + expense("停车费用", "合计金额", "京A2", to, -30)
                  // nothing in the period: absent
                  + expense("保险费用", "金额", "京A3", to.addDays(1), 500)
                  + expense("其它费用", "费用金额", "京A4", from, 3) + expense("路桥费用", "费用金额", "京A4", to, 4)
                  // an unregistered plate counts nowhere
                  + expense("燃料费用", "金额", "京B9", to, 999));
        frmfeeall w(f.data);
        w.show();
        // The period box starts checked and cannot be unchecked, so every query is limited to the
        // dates.
        QVERIFY(!w.periodBox()->isEnabled());
        QVERIFY(w.periodBox()->isChecked());
        QCOMPARE(w.startDate()->date(), QDate::currentDate().addDays(-30));
        // Before any query
        QTest::mouseClick(w.exportButton(), Qt::LeftButton);
        QTest::mouseClick(w.printButton(), Qt::LeftButton);
        // Export and print before any query each give the same prompt, once per click.
        QCOMPARE(f.log.texts(), QStringList({"请先查询", "请先查询"}));
        f.log.clear();

        setPeriod(w, from, to);
        query(w);
        QVERIFY(f.log.shown.isEmpty());
        const auto rows = shownTotals(w);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].first, QStringLiteral("京A1")); // registered twice, one row
        // Figures in kind order: repairs 7, fuel 100 + 20.5 = 120.5 (the 1000 from the day before
        // is left out), and a total of 127.5.
        QCOMPARE(rows[0].second, QList<double>({7, 120.5, 0, 0, 0, 0, 0, 0, 0, 127.5}));
        QCOMPARE(rows[1].first, QStringLiteral("京A4"));
        // 路桥费用 4 sits in the eighth figure and 其它费用 3 in the ninth, for a total of 7.
        QCOMPARE(rows[1].second, QList<double>({0, 0, 0, 0, 0, 0, 0, 4, 3, 7}));
        QCOMPARE(rows, totalsOneByOne(f.data, from, to));
        // Footer: "合计" under the plate, the sums under the ten figures
        DataGrid *grid = w.grid();
        QCOMPARE(grid->columns().size(), 11);
        QCOMPARE(grid->footerText(0), QStringLiteral("合计"));
        QCOMPARE(grid->footerText(2), QStringLiteral("120.50"));
        // The sum of the grand totals: 127.5 + 7 = 134.50, shown to the cent.
        QCOMPARE(grid->footerText(10), QStringLiteral("134.50"));
        // Column 5, the parking figures, is all zero and stays at the 55-pixel minimum that
        // expenseTotalsShowWholeFigures also checks.
        QCOMPARE(grid->columns()[5].width, 55);

        // A start after the end: empty, and export and print say so.
        setPeriod(w, to, from);
        query(w);
        // A start after the end matches no dates, so the grid is empty.
        QCOMPARE(grid->dataset()->recordCount(), 0);
        QTest::mouseClick(w.exportButton(), Qt::LeftButton);
        QTest::mouseClick(w.printButton(), Qt::LeftButton);
        QCOMPARE(f.log.texts(), QStringList({"没有数据,无法导出", "没有数据,无法打印"}));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void expenseTotalsFailedRunKeepsLastResult()
    {
        Fixture f;
        const QDate to = QDate::currentDate();
        f.db.exec(QStringLiteral("insert into 车辆登记 (车牌号码) values ('京A1');")
                  + expense("燃料费用", "金额", "京A1", to, 10));
        frmfeeall w(f.data);
        w.show();
        query(w);
        QCOMPARE(w.grid()->dataset()->recordCount(), 1);
        // Dropping one of the nine source tables makes the second run fail partway.
        f.db.exec(QStringLiteral("drop table 洗车费用"));
        query(w);
        QCOMPARE(f.log.shown.size(), 1); // the error, in the default error box
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // The failed run left the work table with the first run's row.
        QCOMPARE(workTable(f.data), (QList<QPair<QString, double>>{{"京A1", 10}}));
    }

    // A fleet's totals on screen and on paper: every figure whole, the sums rounded to the
    // cent as money shows, figures right-aligned on the page, the period under the header.
    void expenseTotalsShowWholeFigures()
    {
        Fixture f;
        const QDate to = QDate::currentDate(), from = to.addDays(-30);
        const int vehicles = 2000;
        qint64 fuelCents = 0;
        QStringList plates, fuelRows;
        for (int i = 0; i < vehicles; ++i) {
            const QString plate = QStringLiteral("京A%1").arg(51000 + i);
            // Each fuel amount lies between 100000 and 399992 cents. The sums are kept in integer
            // cents, so the expected footers are exact whatever the order of addition.
            const qint64 cents = (qint64(i) * 7023) % 299993 + 100000;
            fuelCents += cents;
            plates << QStringLiteral("('%1')").arg(plate);
            fuelRows << QStringLiteral("('%1', %2, %3)").arg(plate, day(to), QString::number(double(cents) / 100, 'g', 17));
        }
        // One vehicle's repairs make the widest figure of the body.
        const qint64 repairCents = 149975187;
        // The repairs are dated on from, which is inside the period, and belong to the first plate
        // in order, 京A51000.
        f.db.exec(QStringLiteral("insert into 车辆登记 (车牌号码) values ") + plates.join(u',') + QStringLiteral(";")
                  + QStringLiteral("insert into 燃料费用 (车牌号码, 日期, 金额) values ") + fuelRows.join(u',')
                  + QStringLiteral(";") + expense("维修费用", "合计", QStringLiteral("京A51000"), from, 1499751.87));
        // Formats cents as money text, e.g. 149975187 becomes "1499751.87" and 100005 becomes
        // "1000.05".
        const auto money = [](qint64 cents) {
            return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
        };

        frmfeeall w(f.data);
        w.resize(1400, 700);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        setPeriod(w, from, to);
        query(w);
        QVERIFY(f.log.shown.isEmpty());
        DataGrid *grid = w.grid();
        QTableView *view = grid->view();
        QCOMPARE(view->model()->rowCount(), vehicles);
        int repairs = -1, fuelColumn = -1, total = -1;
        for (int c = 0; c < grid->columns().size(); ++c) {
            const QString field = grid->columns()[c].field;
            repairs = field == QStringLiteral("维修费用") ? c : repairs;
            fuelColumn = field == QStringLiteral("燃料费用") ? c : fuelColumn;
            total = field == QStringLiteral("合计") ? c : total;
        }
        // Each index must have been found, and none is column 0, which holds the plate.
        QVERIFY(repairs > 0 && fuelColumn > 0 && total > 0);
        QCOMPARE(view->model()->index(0, 0).data().toString(), QStringLiteral("京A51000"));
        QCOMPARE(view->model()->index(0, repairs).data().toString(), QStringLiteral("1499751.87"));
        QCOMPARE(grid->footerText(fuelColumn), money(fuelCents));
        QCOMPARE(grid->footerText(repairs), money(repairCents));
        QCOMPARE(grid->footerText(total), money(fuelCents + repairCents));
        QCOMPARE(grid->footerText(3), QStringLiteral("0.00"));

        // Each column is as wide as its widest text: nothing is elided or cut.
        const QFontMetrics cells = view->fontMetrics();
        for (int c = 0; c < grid->columns().size(); ++c) {
            const int width = view->columnWidth(c);
            QCOMPARE(grid->columns()[c].width, width);
            QVERIFY2(width >= 55, qPrintable(grid->columns()[c].field));
            // The 6 pixels allow for the cell's margins beside the text.
            QVERIFY2(width >= cells.horizontalAdvance(grid->footerText(c)) + 6, qPrintable(grid->footerText(c)));
            for (int r = 0; r < vehicles; ++r) {
                const QString text = grid->cellText(r, c);
                if (width < cells.horizontalAdvance(text) + 6)
                    QFAIL(qPrintable(QStringLiteral("%1 in a column of %2 pixels").arg(text).arg(width)));
            }
        }

        // The printed pages, as the preview prints them to a file.
        const QString pdf = qEnvironmentVariable("KEEP_PDF", f.db.folder() + QStringLiteral("/totals.pdf"));
        // KEEP_PDF, when set, names where the printed file goes, so it can be kept after the run.
        QVERIFY(printThroughPreview(w.printButton(), pdf));
        QProcess text;
        // pdftotext -bbox writes each word with its box as xMin, yMin, xMax and yMax, and starts
        // each page with a page element.
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        QVERIFY2(text.waitForFinished(60000) && text.exitCode() == 0, "pdftotext (poppler-utils) reads the page");
        struct Word {
            QString text;
            double left, right;
            int page;
        };
        QList<Word> words;
        int page = 0;
        // Captures a word's left edge, right edge and text. The vertical coordinates are matched
        // but not kept.
        static const QRegularExpression word(
            QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re"));
        for (const QString &line : QString::fromUtf8(text.readAllStandardOutput()).split(u'\n')) {
            // Counts pages as they start, so the words that follow are tagged with their page, the
            // first being 1.
            if (line.contains(QStringLiteral("<page ")))
                ++page;
            const auto m = word.match(line);
            if (m.hasMatch())
                words << Word{m.captured(3), m.captured(1).toDouble(), m.captured(2).toDouble(), page};
        }
        QVERIFY(page > 1);
        const auto count = [&](const QString &t) {
            return std::count_if(words.begin(), words.end(), [&](const Word &w) { return w.text == t; });
        };
        const QString period = QStringLiteral("时间：%1至%2").arg(from.toString(u"yyyy-MM-dd"), to.toString(u"yyyy-MM-dd"));
        QCOMPARE(int(count(QStringLiteral("汽车费用台帐统计表"))), page);
        QCOMPARE(int(count(period)), page);
        // The first row's total is 1499751.87 + 1000.00 = 1500751.87, so only the repairs cell and
        // the repairs footer show 1499751.87.
        QCOMPARE(int(count(QStringLiteral("1499751.87"))), 2); // the repairs and their sum
        for (const QString &sum : {money(fuelCents), money(repairCents), money(fuelCents + repairCents)})
            QVERIFY2(count(sum) >= 1, qPrintable(sum));
        // The grand totals of the first page's rows share their right edge, whatever their length.
        QList<double> lefts, rights;
        // From row 1 on there are no repairs, so each total equals that row's fuel figure and
        // appears twice on the page. The loop takes the rightmost of the two.
        for (int r = 1; r < vehicles; ++r) {
            const QString t = grid->cellText(r, total);
            double left = -1, right = -1;
            for (const Word &w : words)
                if (w.page == 1 && w.text == t && w.right > right)
                    left = w.left, right = w.right; // the rightmost: the 合计 column, not the fuel one
            // A row printed on a later page has no word on page 1 and is skipped.
            if (right >= 0) {
                lefts << left;
                rights << right;
            }
        }
        QVERIFY(rights.size() > 10);
        // All the right edges lie within 1 point, while the left edges spread by more than 1, so
        // texts of different widths are aligned on the right.
        QVERIFY(*std::max_element(rights.begin(), rights.end()) - *std::min_element(rights.begin(), rights.end()) < 1);
        QVERIFY(*std::max_element(lefts.begin(), lefts.end()) - *std::min_element(lefts.begin(), lefts.end()) > 1);
    }

    void expenseTotalsMatchOneByOne()
    {
        Fixture f;
        // A fixed seed gives the same 1500 records on every run.
        std::mt19937 random(7);
        const QStringList tables{"维修费用", "燃料费用", "洗车费用", "养路费用", "停车费用",
                                 "保险费用", "年审费用", "路桥费用", "其它费用"};
        const QStringList columns{"合计", "金额", "合计金额", "金额", "合计金额", "金额", "金额", "费用金额", "费用金额"};
        const QDate base(2023, 1, 1);
        QString sql;
        for (int v = 0; v < 40; ++v)
            sql += QStringLiteral("insert into 车辆登记 (车牌号码) values ('京C%1');").arg(v);
        for (int i = 0; i < 1500; ++i) {
            const int k = int(random() % 9);
            // Plates are drawn from 0 to 44, while only 0 to 39 are registered, so some records
            // belong to unregistered plates.
            const QString plate = QStringLiteral("京C%1").arg(random() % 45); // a few unregistered
            // The amounts run from -50.00 to 949.99, so some are refunds.
            const double amount = double(int(random() % 100000) - 5000) / 100.0;
            sql += expense(tables[k], columns[k], plate, base.addDays(int(random() % 200)), amount);
        }
        // All the inserts run in one transaction.
        f.db.exec(QStringLiteral("begin;") + sql + QStringLiteral("commit;"));
        frmfeeall w(f.data);
        w.show();
        // Long periods read along the plate index, the whole of it or the period's dates of each
        // registered plate (up to three quarters of the span of dates); short ones (an eighth of
        // it or less) by the date index: a few days, one day, one reaching past the first date,
        // one after the last.
        for (const auto &[from, to] : {std::pair{base.addDays(20), base.addDays(50)}, std::pair{base, base.addDays(199)},
                                       std::pair{base.addDays(40), base.addDays(170)}, std::pair{base.addDays(-60), base.addDays(160)},
                                       std::pair{base.addDays(100), base.addDays(109)}, std::pair{base.addDays(7), base.addDays(7)},
                                       std::pair{base.addDays(-30), base.addDays(5)}, std::pair{base.addDays(300), base.addDays(310)}}) {
            setPeriod(w, from, to);
            query(w);
            const auto shown = shownTotals(w);
            const auto expected = totalsOneByOne(f.data, from, to);
            QCOMPARE(shown.size(), expected.size());
            for (int r = 0; r < shown.size(); ++r) {
                QCOMPARE(shown[r].first, expected[r].first);
                // Figures are compared within 1e-9, since the two ways of summing may add in
                // different orders.
                for (int c = 0; c < 10; ++c)
                    QVERIFY2(std::abs(shown[r].second[c] - expected[r].second[c]) < 1e-9, qPrintable(shown[r].first));
            }
        }
    }

    // The window answers while the sums are read; "取消" leaves the last result in the list and
    // in the work table, and the next "查询" runs whole.
    void expenseTotalsCancelledRunLeavesTheLastResult()
    {
        Fixture f;
        const QDate to = QDate::currentDate();
        f.db.exec(QStringLiteral("insert into 车辆登记 (车牌号码) values ('京A1'), ('京A2');")
                  + expense("燃料费用", "金额", "京A1", to, 10));
        frmfeeall w(f.data);
        w.show();
        // Cancel is enabled only while a run is under way.
        QVERIFY(!w.cancelButton()->isEnabled());
        query(w);
        const auto last = shownTotals(w);
        QCOMPARE(last.size(), 1);
        f.db.exec(expense("维修费用", "合计", "京A2", to, 5));
        {
            TotalsGate gate;
            QTest::mouseClick(w.queryButton(), Qt::LeftButton);
            // The run is now held inside the totals reading, before anything is written.
            QVERIFY(gate.reached.tryAcquire(1, 10000));
            QVERIFY(w.running());
            QVERIFY(!w.queryButton()->isEnabled());
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
            // Input reaches the window meanwhile; a second "查询" is refused.
            const QDate before = w.startDate()->date();
            w.startDate()->setFocus();
            // The date changes while the run is held, so the window still handles input.
            QTest::keyClick(w.startDate(), Qt::Key_Up);
            QVERIFY(w.startDate()->date() != before);
            // The second 查询 is clicked while the first run still holds the gate, and the cancel
            // follows before it is let go.
            QTest::mouseClick(w.queryButton(), Qt::LeftButton);
            QTest::mouseClick(w.cancelButton(), Qt::LeftButton);
            // Letting go only after the cancel lets the run find it cancelled once it goes on.
            gate.letGo = true;
            QVERIFY(waitForJobs(&w));
        }
        QVERIFY(f.log.shown.isEmpty());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(w.queryButton()->isEnabled());
        QVERIFY(!w.cancelButton()->isEnabled());
        QCOMPARE(shownTotals(w), last);
        QCOMPARE(workTable(f.data), (QList<QPair<QString, double>>{{"京A1", 10}}));

        // Key_Up moved the start date, so it is set back to a period that includes today before
        // the run that has to complete.
        w.startDate()->setDate(to.addDays(-30));
        query(w);
        QCOMPARE(workTable(f.data), (QList<QPair<QString, double>>{{"京A1", 10}, {"京A2", 5}}));
    }

    // Closing the window while the sums are read: no hang, nothing written, nothing shown.
    void closingDuringATotalsRunEndsCleanly()
    {
        Fixture f;
        const QDate to = QDate::currentDate();
        f.db.exec(QStringLiteral("insert into 车辆登记 (车牌号码) values ('京A1');")
                  + expense("燃料费用", "金额", "京A1", to, 10));
        {
            // Only a QPointer tracks the window, so the test needs no delete of its own. The
            // QTRY_VERIFY below waits until the window is gone.
            QPointer<frmfeeall> w = new frmfeeall(f.data);
            w->show();
            query(*w);
            f.db.exec(expense("燃料费用", "金额", "京A1", to, 1));
            TotalsGate gate;
            QTest::mouseClick(w->queryButton(), Qt::LeftButton);
            QVERIFY(gate.reached.tryAcquire(1, 10000));
            // Freed before the rest of the run can report.
            w->close();
            // The gate is released only after close(), so the rest of the run meets a window that
            // is being destroyed.
            gate.letGo = true;
            // The gate stays alive until the window is gone and is removed when the block ends.
            QTRY_VERIFY(w.isNull());
        }
        QVERIFY(f.log.shown.isEmpty());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // The extra 1 added before the second run never reaches the work table.
        QCOMPARE(workTable(f.data), (QList<QPair<QString, double>>{{"京A1", 10}}));
    }

    void fuelList()
    {
        Fixture f;
        f.db.exec(fuel(QStringLiteral("京A1"), QDate::currentDate(), 10, 5) + fuel(QStringLiteral("京A2"), QDate(2020, 1, 1), 1, 1));
        frmhyltj w(f.data);
        // The title keeps its trailing spaces.
        QCOMPARE(w.windowTitle(), QStringLiteral("耗油量统计        "));
        // Every fuel record from the start, with one empty footer row.
        QCOMPARE(w.dataset()->recordCount(), 2);
        w.show();
        // A footer row exists, yet every cell of it is empty.
        QVERIFY(w.grid()->hasFooter());
        for (int c = 0; c < w.grid()->columns().size(); ++c)
            QCOMPARE(w.grid()->footerText(c), QString());
        QCOMPARE(w.filterBar()->startDate()->date(), QDate::currentDate().addDays(-30));
        // Switching the date filter on limits the list to the default period of the last 30 days,
        // which drops the 2020 record.
        QTest::mouseClick(w.filterBar()->dateBox(), Qt::LeftButton, {}, QPoint(4, w.filterBar()->dateBox()->height() / 2));
        QTest::mouseClick(w.filterBar()->queryButton(), Qt::LeftButton);
        QCOMPARE(w.dataset()->recordCount(), 1);
    }
};

QTEST_MAIN(StatisticsTest)
#include "tst_statistics.moc"
