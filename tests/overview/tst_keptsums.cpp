/*
 * Tests that the monthly sums kept by triggers (月度费用合计 and 月度出车合计) stay equal to what the rows
 * give, whichever way rows are written. The ways covered are plain statements from another
 * connection, the fee register's editors, a sheet import, two desks writing at once and dropped
 * triggers. They also test that overviews and vehicle files computed from the sums match those
 * read from the rows alone. Each test builds a Fixture, which readies the database, starts the
 * desk and only then writes its rows. seed gives a small set counted by hand; fleet gives a large
 * seeded random one. compareFleets names the first figure on which two computations disagree.
 */
#include "connection.h"
#include "datagrid.h"
#include "datamodule.h"
#include "datetime.h"
#include "dbcreate.h"
#include "dberror.h"
#include "feeeditor.h"
#include "feekinds.h"
#include "frmfeeregister.h"
#include "frmimport.h"
#include "importbutton.h"
#include "keptsums.h"
#include "overviewengine.h"
#include "schemaupgrade.h"
#include "sqltranslate.h"
#include "testsupport.h"
#include "version.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <thread>

using namespace overview;
using namespace Qt::StringLiterals;

namespace {

// Renders a date as the database's day number plus a fraction of a day, to six decimals. day(d,
// 0.25) puts the row a quarter of the way into its day, so the row carries a time of day.
QString day(const QDate &date, double time = 0)
{
    return QString::number(days::fromDate(date) + time, 'f', 6);
}

// The server's upgrade as its administrator runs it (makedb --server on a made database).
void makedbOnServer()
{
    // Does nothing on a file database, where the desk's own start makes the triggers.
    if (!TestDatabase::onServer())
        return;
    // The connection string is parsed only to take its password for the server database's
    // creation.
    Connection parse(u"parse"_s);
    parse.setConnectionString(QLatin1String(frmdata::ConnectionString));
    createServerDatabase(QStringLiteral(SCHEMA_FILE), Connection::readServerFile(QString::fromUtf8(Connection::ServerFile)),
                         parse.password());
}

QString serverUri()
{
    // An empty string when the tests run on a file.
    return TestDatabase::onServer() ? Connection::readServerFile(QString::fromUtf8(Connection::ServerFile)) : QString();
}

// Statements in one transaction on a connection of their own, as another program writes.
void write(const QString &sql)
{
    // A connection named "writer", apart from the desk's, so rows arrive as another program's
    // would; the statements commit or fail together.
    Connection c(u"writer"_s);
    useDatabase(c, serverUri());
    c.open();
    c.inTransaction([&] {
        for (const QString &statement : sqltranslate::splitScript(sql))
            c.execute(statement);
    });
}

// A desk started on a database with the triggers in place (its start makes them on a file),
// then rows put in with sql by another writer: the triggers add every row.
struct Fixture {
    // The order matters: the database is readied and the desk started, which puts the triggers in
    // place, before any row is written. The triggers, not a rebuild at start, must then account
    // for every row.
    explicit Fixture(const QString &sql = {})
    {
        makedbOnServer();
        data = std::make_unique<frmdata>(version::program());
        if (!sql.isEmpty())
            write(sql);
    }
    db::Backend *handle() { return data->adoConn.handle(); }
    // What the rows give that the sums do not, or the reverse.
    QStringList differences() { return keptsums::differences(handle()); }
    // Gives -1 when the query returns no row, which no count or sum tested here can equal.
    qint64 value(const QString &sql)
    {
        Statement st(handle(), sql);
        return st.step() ? st.columnInt64(0) : -1;
    }
    // Declared before data, so it is destroyed after it: the desk closes its connection before the
    // test database goes.
    TestDatabase db;
    PromptLog log;
    std::unique_ptr<frmdata> data;
};

// Rows of every kind over two plates and three months, with a fill-up of one quantity only,
// a trip without a distance, rows without a plate or date, and a time of day.
QString seed()
{
    // Only 京A and 京B are registered; later updates also move rows to the unregistered 京C.
    QString sql = u"insert into 车辆登记 (车牌号码) values ('京A');insert into 车辆登记 (车牌号码) values ('京B');"_s;
    // n rises with every row, so each amount is distinct (11, 12, …). The amount can then single
    // out one row.
    int n = 0;
    // Two plates and four dates give eight rows per kind; plainWrites expects 9 * 8 = 72, one per
    // row. 2025-01-31 and 2025-02-01 straddle a month boundary.
    for (const FeeKindInfo &kind : feeKinds())
        for (const char *plate : {"京A", "京B"})
            for (const QDate &d : {QDate(2025, 1, 31), QDate(2025, 2, 1), QDate(2025, 2, 14), QDate(2025, 3, 3)})
                sql += u"insert into %1 (车牌号码, 日期, %2) values ('%3', %4, %5);"_s.arg(
                    kind.table, kind.summedColumn, QString::fromUtf8(plate), day(d, 0.25), QString::number(10 + ++n));
    // Every fill-up gets both quantities, then 京B's pumped litres are emptied, so half the
    // fill-ups hold one quantity only.
    sql += u"update 燃料费用 set 外购油量 = 30, 厂内加油量 = 5;update 燃料费用 set 厂内加油量 = null where 车牌号码 = '京B';"_s;
    // One repair without a plate and one without a date. The count of 72 in plainWrites shows
    // neither enters 月度费用合计.
    sql += u"insert into 维修费用 (车牌号码, 日期, 合计) values (null, %1, 7);"_s.arg(day(QDate(2025, 2, 2)));
    sql += u"insert into 维修费用 (车牌号码, 日期, 合计) values ('京A', null, 7);"_s;
    for (const char *plate : {"京A", "京B"})
        for (const QDate &d : {QDate(2025, 1, 30), QDate(2025, 2, 2), QDate(2025, 2, 20)})
        {
            // n keeps rising from the expenses, so each trip's distance and readings differ too.
            ++n;
            sql += u"insert into 使用记录 (车牌号码, 发车日期, 行驶公里, 起始里程, 终止里程) values ('%1', %2, %3, %4, %5);"_s
                       .arg(QString::fromUtf8(plate), day(d), QString::number(100 + n), QString::number(1000 + n),
                            QString::number(1100 + n));
        }
    // A trip with readings but no distance; plainWrites expects 7 trips, the six above and this
    // one, so it is counted.
    sql += u"insert into 使用记录 (车牌号码, 发车日期, 行驶公里, 起始里程, 终止里程) values ('京A', %1, null, 5000, 5600);"_s.arg(
        day(QDate(2025, 2, 25)));
    return sql;
}

void clickTab(QTabWidget *tabs, int index)
{
    QTabBar *bar = tabs->tabBar();
    // Clicks the centre of the tab's rectangle, so the tab changes as a user's click changes it.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

// Runs steps on the modal editor once it shows, and closes it if the steps did not.
void whenEditorShown(std::function<void(FeeEditor &)> steps)
{
    // A zero-delay timer fires once an event loop runs, which is inside the modal editor's loop
    // started by the click that follows. The steps must therefore be arranged before that click.
    QTimer::singleShot(0, [steps] {
        auto *editor = qobject_cast<FeeEditor *>(QApplication::activeModalWidget());
        // A failing QVERIFY here returns from the lambda only; the test sees the failure when the
        // modal loop ends.
        QVERIFY(editor);
        steps(*editor);
        // Rejecting ends the modal loop, so the click that opened the editor returns even when the
        // steps failed.
        if (editor->isVisible())
            editor->reject();
    });
}

// Types the plate and a number into every number field of an expense editor.
void fill(FeeEditor &e, const FeeKindInfo &kind, const QString &plate, const QString &number)
{
    // Only plate and number controls are typed into; every other control keeps what the editor put
    // there.
    for (const FeeField &f : kind.fields) {
        if (f.control == FeeControl::Plate)
            typeKeys(e.control(f.column), plate);
        else if (f.control == FeeControl::Number)
            typeKeys(e.control(f.column), number);
    }
}

bool near(double a, double b)
{
    // A relative tolerance of 1e-9, never tighter than 1e-9 absolute. For example, near(2000,
    // 2000.000001) holds, since 1e-6 ≤ 2e-6.
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::max(std::abs(a), std::abs(b)));
}

bool near(const std::optional<double> &a, const std::optional<double> &b)
{
    // Two empty values match; an empty one never matches a value.
    return a.has_value() == b.has_value() && (!a || near(*a, *b));
}

// Every figure of two computations of the same period; the first difference, or empty.
QString compareFleets(const FleetOverview &a, const FleetOverview &b)
{
    // Gives an empty string when the figures agree, else both figures to 17 significant digits.
    auto number = [](const char *what, double x, double y) {
        return near(x, y) ? QString() : u"%1: %2 against %3"_s.arg(QString::fromUtf8(what)).arg(x, 0, 'g', 17).arg(y, 0, 'g', 17);
    };
    // b is indexed by a's sizes, so both overviews must cover the same kinds and months.
    QStringList out;
    out << number("total", a.totalCost, b.totalCost) << number("distance", a.distance, b.distance)
        << number("fuel", a.fuel, b.fuel);
    if (a.trips != b.trips || a.vehicles != b.vehicles)
        out << u"trips or vehicles"_s;
    for (int k = 0; k < a.kindCost.size(); ++k)
        out << number("kind", a.kindCost[k], b.kindCost[k]);
    for (int k = 0; k < a.monthlyCost.size(); ++k)
        for (int m = 0; m < a.months.size(); ++m)
            out << number("monthly cost", a.monthlyCost[k][m], b.monthlyCost[k][m]);
    for (int m = 0; m < a.months.size(); ++m) {
        out << number("monthly distance", a.monthlyDistance[m], b.monthlyDistance[m])
            << number("monthly fuel", a.monthlyFuel[m], b.monthlyFuel[m]);
        if (!near(a.monthlyFuelPer100Km[m], b.monthlyFuelPer100Km[m]))
            out << u"monthly consumption %1"_s.arg(m);
    }
    // Both per-km figures must agree in value, vehicle count, numerator and distance.
    for (const auto &[x, y] : {std::pair{a.costPerKm, b.costPerKm}, std::pair{a.fuelPer100Km, b.fuelPer100Km}})
        if (!near(x.value, y.value) || x.vehicles != y.vehicles || !near(x.numerator, y.numerator) || !near(x.distance, y.distance))
            out << u"coverage"_s;
    // Lists are compared by their plates in order, so a reordered ranking is reported even when
    // every figure agrees.
    auto plates = [](const auto &list) {
        QStringList p;
        for (const auto &v : list)
            p << v.plate;
        return p.join(u',');
    };
    if (plates(a.topCostPerKm) != plates(b.topCostPerKm))
        out << u"ranking: %1 against %2"_s.arg(plates(a.topCostPerKm), plates(b.topCostPerKm));
    if (plates(a.costWithoutDistance) != plates(b.costWithoutDistance))
        out << u"cost without distance"_s;
    if (plates(a.partialDistance) != plates(b.partialDistance))
        out << u"partial: %1 against %2"_s.arg(plates(a.partialDistance), plates(b.partialDistance));
    // Readings are compared only over the entries both lists hold; a difference in plates has
    // already been reported above.
    for (int i = 0; i < a.partialDistance.size() && i < b.partialDistance.size(); ++i)
        if (!near(a.partialDistance[i].odometerDistance, b.partialDistance[i].odometerDistance))
            out << u"odometer distance"_s;
    if (plates(a.anomalies) != plates(b.anomalies))
        out << u"anomalies: %1 against %2"_s.arg(plates(a.anomalies), plates(b.anomalies));
    for (int i = 0; i < a.anomalies.size() && i < b.anomalies.size(); ++i)
        if (!near(a.anomalies[i].rise, b.anomalies[i].rise) || a.anomalies[i].fillsBefore != b.anomalies[i].fillsBefore)
            out << u"anomaly figures"_s;
    // Checks that agreed left empty strings. Once these are removed, value(0) gives the first
    // disagreement, or an empty string when there is none.
    out.removeAll(QString());
    return out.value(0);
}

// A fleet of twelve vehicles over three years: every kind, fill-ups, trips some without a
// distance, times of day, an unregistered plate, rows without plate or date; drawn the
// same every run.
QString fleet()
{
    // A fixed seed, so every run draws the same rows and a failure repeats.
    QRandomGenerator random(37);
    QString sql;
    QStringList plates;
    for (int v = 0; v < 12; ++v) {
        plates << u"京F%1"_s.arg(v);
        sql += u"insert into 车辆登记 (车牌号码) values ('%1');"_s.arg(plates.last());
    }
    // 未登记 is among the plates drawn but never registered.
    plates << u"未登记"_s;
    const QDate first(2023, 1, 1);
    // 1500 expense rows spread over three years from 2023-01-01.
    for (int i = 0; i < 1500; ++i) {
        const QString plate = plates[random.bounded(plates.size())];
        const QDate d = first.addDays(random.bounded(3 * 365));
        // One row in four gets a time of day, a fraction below one since at most 86000 of 86400.
        const double time = random.bounded(4) == 0 ? random.bounded(86000) / 86400.0 : 0;
        // Half the rows fill-ups, enough of them for the consumption's anomalies.
        const FeeKindInfo &kind = random.bounded(2) ? feeKind(FeeKind::Fuel) : feeKinds()[random.bounded(feeKinds().size())];
        // bounded(100000) / 100 - 50 ranges from -50.00 to 949.99, so some amounts are refunds.
        const QString amount = QString::number(random.bounded(100000) / 100.0 - 50, 'f', 2);
        // 外购油量 is empty in one fill-up of three and 厂内加油量 in one of two, so some hold one quantity
        // or none.
        if (kind.kind == FeeKind::Fuel)
            sql += u"insert into 燃料费用 (车牌号码, 日期, 金额, 外购油量, 厂内加油量) values ('%1', %2, %3, %4, %5);"_s.arg(
                plate, day(d, time), amount, random.bounded(3) ? QString::number(random.bounded(60)) : u"null"_s,
                random.bounded(2) ? QString::number(random.bounded(40) + 0.5) : u"null"_s);
        else
            sql += u"insert into %1 (车牌号码, 日期, %2) values ('%3', %4, %5);"_s.arg(kind.table, kind.summedColumn, plate,
                                                                                day(d, time), amount);
    }
    // Holds each plate's last end reading, so the plate's next trip starts from it.
    QHash<QString, double> odometer;
    for (int i = 0; i < 900; ++i) {
        const QString plate = plates[random.bounded(plates.size())];
        const QDate d = first.addDays(random.bounded(3 * 365));
        const double km = random.bounded(300) + 1;
        // A plate's first trip starts between 10000 and 14999.
        const double start = odometer.value(plate, 10000 + random.bounded(5000));
        odometer[plate] = start + km;
        // One trip in fifteen has no distance and one in three leaves at 0.4 of its day.
        sql += u"insert into 使用记录 (车牌号码, 发车日期, 行驶公里, 起始里程, 终止里程) values ('%1', %2, %3, %4, %5);"_s.arg(
            plate, day(d, random.bounded(3) == 0 ? 0.4 : 0),
            random.bounded(15) == 0 ? u"null"_s : QString::number(km), QString::number(start), QString::number(start + km));
    }
    // A repair without a plate and a trip without a date, which the sums must leave out as the
    // rows do.
    sql += u"insert into 维修费用 (车牌号码, 日期, 合计) values (null, %1, 99);"_s.arg(day(QDate(2024, 5, 5)));
    sql += u"insert into 使用记录 (车牌号码, 发车日期, 行驶公里) values ('京F1', null, 50);"_s;
    return sql;
}

} // namespace

// Each private slot is a test; a slot ending in _data supplies the rows for the slot of the same
// name.
class TestKeptSums : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // QtTest runs init before every test function, so each test starts with the same default
        // locale.
        QLocale::setDefault(QLocale::c());
    }

    // Plain statements, as an older version or another program writes them: after each the
    // sums are those the rows give.
    void plainWrites_data()
    {
        // Each row applies one statement after the seeded sums are checked; the sums must still
        // agree afterwards.
        QTest::addColumn<QString>("sql");
        QTest::newRow("nothing more") << QString();
        QTest::newRow("an amount changed") << u"update 维修费用 set 合计 = 1.1 where 车牌号码 = '京A'"_s;
        QTest::newRow("a plate changed") << u"update 停车费用 set 车牌号码 = '京B' where 车牌号码 = '京A'"_s;
        // Only the rows dated 2025-01-31 and 2025-02-01 fall before 2025-02-10.
        QTest::newRow("a plate emptied") << u"update 洗车费用 set 车牌号码 = null where 日期 < %1"_s.arg(day(QDate(2025, 2, 10)));
        QTest::newRow("a plate given") << u"update 维修费用 set 车牌号码 = '京C' where 车牌号码 is null"_s;
        // Forty days moves each date into a later month.
        QTest::newRow("a date into another month")
            << u"update 保险费用 set 日期 = 日期 + 40 where 车牌号码 = '京A'"_s;
        // Half a day on top of a quarter keeps each row on its day and month.
        QTest::newRow("a date within its month") << u"update 年审费用 set 日期 = 日期 + 0.5"_s;
        QTest::newRow("a date emptied") << u"update 路桥费用 set 日期 = null where 车牌号码 = '京B'"_s;
        QTest::newRow("a date given") << u"update 维修费用 set 日期 = %1 where 日期 is null"_s.arg(day(QDate(2025, 4, 1)));
        QTest::newRow("plate and date at once")
            << u"update 其它费用 set 车牌号码 = '京B', 日期 = 日期 - 400 where 车牌号码 = '京A'"_s;
        QTest::newRow("litres changed") << u"update 燃料费用 set 外购油量 = null, 厂内加油量 = 12 where 车牌号码 = '京A'"_s;
        QTest::newRow("a column outside the sums") << u"update 燃料费用 set 经手人 = '李四'"_s;
        QTest::newRow("rows deleted") << u"delete from 养路费用 where 车牌号码 = '京A'"_s;
        QTest::newRow("a table emptied") << u"delete from 燃料费用"_s;
        QTest::newRow("a month emptied of its trips")
            << u"delete from 使用记录 where 发车日期 < %1"_s.arg(day(QDate(2025, 2, 1)));
        QTest::newRow("the lowest reading deleted")
            << u"delete from 使用记录 where 起始里程 = (select min(起始里程) from 使用记录 where 车牌号码 = '京B')"_s;
        QTest::newRow("a distance emptied") << u"update 使用记录 set 行驶公里 = null where 车牌号码 = '京B'"_s;
        QTest::newRow("readings changed") << u"update 使用记录 set 起始里程 = 0, 终止里程 = 99999 where 车牌号码 = '京A'"_s;
        // Moves every trip to unregistered 京C and 31 days later, changing plate and month at once.
        QTest::newRow("a trip moved") << u"update 使用记录 set 车牌号码 = '京C', 发车日期 = 发车日期 + 31"_s;
        // Doubles the fuel table in one statement.
        QTest::newRow("rows added")
            << u"insert into 燃料费用 (车牌号码, 日期, 金额, 外购油量) select 车牌号码, 日期 + 3, 金额 * 2, 1 from 燃料费用"_s;
    }
    void plainWrites()
    {
        QFETCH(QString, sql);
        Fixture f(seed());
        // Confirms the triggers are in place before any figure is compared.
        QVERIFY(keptsums::kept(f.handle()));
        QCOMPARE(f.differences(), QStringList());
        // The 72 expense rows of seed.
        QCOMPARE(f.value(u"select sum(笔数) from 月度费用合计"_s), 9 * 8);
        QCOMPARE(f.value(u"select sum(出车次数) from 月度出车合计"_s), 7);
        if (!sql.isEmpty()) {
            // Written through the test database's connection, outside the desk.
            f.db.exec(sql);
            QCOMPARE(f.differences(), QStringList());
        }
    }

    // Each kind's editor in 费用登记: a row added, its plate and amount changed, the row deleted.
    void editors_data()
    {
        // The tab index is int(kind.kind) and editors uses it both as a tab and as an index into
        // feeKinds. The list's order must therefore follow the enum.
        QTest::addColumn<int>("tab");
        for (const FeeKindInfo &kind : feeKinds())
            QTest::newRow(qPrintable(kind.key)) << int(kind.kind);
    }
    void editors()
    {
        QFETCH(int, tab);
        const FeeKindInfo &kind = feeKinds()[tab];
        Fixture f;
        frmfeeregister reg(*f.data);
        reg.show();
        f.data->ensureAllLoaded();
        clickTab(reg.tabs(), tab);
        // coalesce gives 0 when a plate has no sum row at all.
        const QString rowsOf = u"select coalesce(sum(笔数), 0) from 月度费用合计 where 种类 = '%1' and 车牌号码 = '%2'"_s;

        // Arranged before clicking 添加, whose modal editor the steps fill and confirm.
        whenEditorShown([&](FeeEditor &e) {
            fill(e, kind, u"京E1"_s, u"12"_s);
            e.confirmButton()->click();
        });
        click(&reg, u"添加"_s);
        // The database starts empty, so this is the only row for 京E1.
        QCOMPARE(f.value(rowsOf.arg(kind.table, u"京E1"_s)), 1);
        QCOMPARE(f.differences(), QStringList());

        QTableView *view = reg.grid()->view();
        // The first row, the one just added; it is clicked, then double-clicked to open its
        // editor.
        const QPoint cell = view->visualRect(view->model()->index(0, 0)).center();
        whenEditorShown([&](FeeEditor &e) {
            fill(e, kind, u"京E2"_s, u"30"_s);
            e.saveButton()->click();
        });
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell);
        // Saving moves the row's count from 京E1 to 京E2.
        QCOMPARE(f.value(rowsOf.arg(kind.table, u"京E1"_s)), 0);
        QCOMPARE(f.value(rowsOf.arg(kind.table, u"京E2"_s)), 1);
        QCOMPARE(f.differences(), QStringList());

        // Answers the deletion's confirmation; the last check expects that prompt to be the only
        // one shown.
        f.log.answers << prompts::Answer::Yes;
        click(&reg, u"删除"_s);
        QCOMPARE(f.value(u"select count(*) from %1"_s.arg(kind.table)), 0);
        // Sum rows may remain with a zero count; only counts above zero must be gone.
        QCOMPARE(f.value(u"select count(*) from 月度费用合计 where 笔数 > 0"_s), 0);
        QVERIFY2(f.log.shown.size() == 1, qPrintable(f.log.texts().join(u'\n')));
    }

    // Rows of a sheet imported into 燃料费用 through 导入数据…, in one transaction.
    void import()
    {
        Fixture f(seed());
        QFile csv(f.db.folder() + u"/燃料.csv"_s);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        // Four rows; an empty cell leaves a quantity empty. 2025-05-06 falls in a month seed has
        // no row for.
        csv.write(u"车牌号码,日期,金额,外购油量,厂内加油量\n京A,2025-02-03,99.5,20,\n京B,2025-03-31,40,,12\n"
                  u"京A,2025-05-06,10,1,1\n京B,2025-02-03,7,3,\n"_s.toUtf8());
        csv.close();
        auto reg = std::make_unique<frmfeeregister>(*f.data);
        // The import button is added before the register is shown.
        addImportButton(*reg, *f.data);
        reg->show();
        clickTab(reg->tabs(), int(FeeKind::Fuel));
        // The sheet's path is queued for the file prompt the button raises.
        f.log.files << csv.fileName();
        QTest::mouseClick(button(reg.get(), u"导入数据…"_s), Qt::LeftButton);
        auto *dialog = reg->findChild<frmimport *>();
        QVERIFY(dialog);
        QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
        QVERIFY2(f.log.lastText().startsWith(u"已导入 4 行"_s), qPrintable(f.log.texts().join(u'\n')));
        // seed's eight fill-ups plus the four imported.
        QCOMPARE(f.value(u"select sum(笔数) from 月度费用合计 where 种类 = '燃料费用'"_s), 8 + 4);
        QCOMPARE(f.differences(), QStringList());
    }

    // Two desks write the same plate's month, the second while the first has not committed
    // yet: the sums count both.
    void secondDesk()
    {
        Fixture f(seed());
        const QString uri = serverUri();
        Connection other(u"other"_s);
        useDatabase(other, uri);
        other.open();
        const QString insert = u"insert into 燃料费用 (车牌号码, 日期, 金额, 外购油量) values ('京A', %1, %2, 10)"_s;
        // Amount 5 appears in no seed row (they start at 11), so the update and delete find only
        // this one.
        other.execute(insert.arg(day(QDate(2025, 2, 9))).arg(5));
        f.data->adoConn.execute(u"update 燃料费用 set 金额 = 6 where 金额 = 5"_s);
        QCOMPARE(f.differences(), QStringList());
        // Run only on a server; the desk's transaction holds the month while another connection
        // writes to it.
        if (TestDatabase::onServer()) {
            // The first desk's transaction holds the month; the second's write waits for it.
            std::atomic<bool> written = false;
            QString refused;
            std::thread second;
            f.data->adoConn.inTransaction([&] {
                // Uncommitted: 京A's February 2025 is being written inside the desk's transaction.
                f.data->adoConn.execute(insert.arg(day(QDate(2025, 2, 10))).arg(7));
                // A third connection, on its own thread, writes the same plate and month; it must
                // wait for the commit rather than fail.
                second = std::thread([&] {
                    try {
                        Connection third(u"third"_s);
                        useDatabase(third, uri);
                        third.open();
                        third.execute(insert.arg(day(QDate(2025, 2, 11))).arg(8));
                        written = true;
                    } catch (const DbError &e) {
                        refused = e.message();
                    }
                });
                // Keeps the transaction open 300 ms so the third connection's insert overlaps it.
                QTest::qWait(300);
            });
            // Joined after the commit. If the write failed, written stays false and refused holds
            // the error's text.
            second.join();
            QVERIFY2(written, qPrintable(refused));
        }
        // Removes the row the desk changed to 6.
        other.execute(u"delete from 燃料费用 where 金额 = 6"_s);
        QCOMPARE(f.differences(), QStringList());
    }

    // A trigger missing (dropped), or none of it there (a database from before this version,
    // or an older backup restored), while rows were written: on the file the next start makes
    // it and the sums again from the rows; on the server the desk says what is missing, reads
    // the rows meanwhile, and makedb --server mends it.
    void missingTrigger_data()
    {
        QTest::addColumn<bool>("all");
        QTest::newRow("one trigger") << false;
        QTest::newRow("a database from before the sums") << true;
    }
    void missingTrigger()
    {
        QFETCH(bool, all);
        // Held by a pointer so its desk can be released and started again below.
        std::unique_ptr<Fixture> f = std::make_unique<Fixture>(seed());
        const bool server = TestDatabase::onServer();
        if (all) {
            QStringList drop;
            for (const schemaupgrade::Step &step : keptsums::steps()) {
                // The table is the step's name up to the first underscore: 燃料费用_月度合计 gives 燃料费用.
                const QString table = step.name.section(u'_', 0, 0);
                if (server)
                    drop << u"drop trigger %1 on %2; drop trigger %1_清空 on %2"_s.arg(step.name, table);
                else
                    drop << u"drop trigger %1_增; drop trigger %1_删; drop trigger %1_改"_s.arg(step.name);
            }
            // The sum tables go too, as in a database made before the sums existed.
            drop << u"drop table 月度费用合计; drop table 月度出车合计"_s;
            f->db.exec(drop.join(u"; "_s));
        } else {
            f->db.exec(server ? u"drop trigger 燃料费用_月度合计 on 燃料费用"_s : u"drop trigger 燃料费用_月度合计_删"_s);
        }
        // Written after the drop, so the sums, where any remain, fall behind the rows.
        f->db.exec(u"delete from 燃料费用 where 车牌号码 = '京A'; update 使用记录 set 行驶公里 = 1"_s);
        QVERIFY(!keptsums::kept(f->handle()));
        const Period period{QDate(2025, 1, 1), QDate(2025, 3, 31)};
        // false reads the rows. The default computation must agree with it, so with kept false the
        // overview does not rely on the sums.
        const FleetOverview fromRows = computeFleet(f->handle(), period, false);
        QCOMPARE(compareFleets(computeFleet(f->handle(), period), fromRows), QString());
        // The old desk is released before the new one starts, and the log is cleared so only the
        // restart's prompts are counted.
        f->data.reset();
        f->log.clear();
        f->data = std::make_unique<frmdata>(version::program());
        if (server) {
            QCOMPARE(f->log.shown.size(), 1);
            QVERIFY2(f->log.lastText().contains(u"触发器 燃料费用_月度合计"_s), qPrintable(f->log.lastText()));
            // The trips' trigger is named only when every trigger was dropped.
            QCOMPARE(f->log.lastText().contains(u"触发器 使用记录_月度合计"_s), all);
            QVERIFY(!keptsums::kept(f->handle()));
            makedbOnServer();
        } else {
            QVERIFY(f->log.shown.isEmpty());
        }
        QVERIFY(keptsums::kept(f->handle()));
        QCOMPARE(f->differences(), QStringList());
        // The sums, once mended, give what the rows gave before the restart.
        QCOMPARE(compareFleets(computeFleet(f->handle(), period, true), fromRows), QString());
    }

    // The overview from the sums against the same figures read from the rows alone, over
    // whole months, months cut at either end and periods inside one month.
    void overviewFromSums_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::newRow("a quarter") << QDate(2024, 4, 1) << QDate(2024, 6, 30);
        QTest::newRow("twelve months to a day") << QDate(2024, 7, 1) << QDate(2025, 6, 17);
        // Runs past the last generated row, so the months at its end are empty.
        QTest::newRow("three years to a day") << QDate(2023, 6, 18) << QDate(2026, 6, 17);
        QTest::newRow("cut at both ends") << QDate(2023, 11, 15) << QDate(2024, 2, 10);
        QTest::newRow("inside one month") << QDate(2024, 3, 5) << QDate(2024, 3, 20);
        QTest::newRow("one whole month") << QDate(2024, 2, 1) << QDate(2024, 2, 29);
        // Starts on January's last day, so the first month holds one day only.
        QTest::newRow("from a month's last day") << QDate(2024, 1, 31) << QDate(2024, 3, 1);
    }
    void overviewFromSums()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        Fixture f(fleet());
        QVERIFY(keptsums::kept(f.handle()));
        const Period period{from, to};
        const FleetOverview rows = computeFleet(f.handle(), period, false);
        const FleetOverview sums = computeFleet(f.handle(), period, true);
        // Ensures the two overviews compared are not both empty.
        QVERIFY(rows.totalCost != 0 && rows.distance > 0 && !rows.topCostPerKm.isEmpty());
        QCOMPARE(compareFleets(sums, rows), QString());
    }

    // 车辆档案's totals and charts from the sums against those of the rows it lists, for every
    // kind of entry and a few of them alone.
    void vehicleFileFromSums()
    {
        Fixture f(fleet());
        const Period periods[] = {{QDate(2023, 11, 15), QDate(2024, 8, 10)}, {QDate(2024, 1, 1), QDate(2024, 12, 31)},
                                  {QDate(2024, 3, 5), QDate(2024, 3, 20)}};
        int compared = 0;
        // Two registered plates and the unregistered one; the empty kind sits beside four named
        // kinds.
        for (const QString &plate : {u"京F1"_s, u"京F7"_s, u"未登记"_s})
            for (const Period &period : periods)
                for (const QString &kind : {QString(), u"燃料费用"_s, u"维修费用"_s, u"出车"_s, u"事故"_s}) {
                    const VehicleFile rows = computeVehicle(f.handle(), plate, period, kind, false);
                    const VehicleFile sums = computeVehicle(f.handle(), plate, period, kind, true);
                    const QString what = u"%1 %2 %3"_s.arg(plate, periodText(period), kind);
                    QCOMPARE(sums.entries.size(), rows.entries.size());
                    QVERIFY2(near(sums.totalCost, rows.totalCost), qPrintable(what));
                    QVERIFY2(near(sums.distance, rows.distance), qPrintable(what));
                    QVERIFY2(near(sums.fuel, rows.fuel), qPrintable(what));
                    QVERIFY2(near(sums.costPerKm, rows.costPerKm) && near(sums.fuelPer100Km, rows.fuelPer100Km), qPrintable(what));
                    for (int k = 0; k < rows.kindCost.size(); ++k)
                        QVERIFY2(near(sums.kindCost[k], rows.kindCost[k]), qPrintable(what));
                    for (int m = 0; m < rows.months.size(); ++m)
                        QVERIFY2(near(sums.monthlyCost[m], rows.monthlyCost[m])
                                     && near(sums.monthlyDistance[m], rows.monthlyDistance[m]),
                                 qPrintable(what));
                    // Counts the combinations with any cost or distance. Of the 45, more than 20
                    // must have one, so most comparisons are of real figures.
                    compared += rows.totalCost != 0 || rows.distance != 0;
                }
        QVERIFY(compared > 20);
    }

    // gendata makes its rows with no index and no trigger and the sums from them at the end:
    // the file must come out as the program leaves a file at its first start, the sums those
    // of the rows and their triggers at work.
    void generatedSample()
    {
        TestDatabase folder;
        // Removed so generateOffice makes the file anew; an empty string from it means no error.
        QFile::remove(folder.path());
        QCOMPARE(generateOffice(folder.path()), QString());
        Connection file(u"file"_s);
        useDatabase(file, QString());
        // No upgrade step is left to apply.
        QVERIFY(schemaupgrade::missing(file.handle()).empty());
        QVERIFY(keptsums::kept(file.handle()));
        QCOMPARE(keptsums::differences(file.handle()), QStringList());
        auto value = [&](const QString &sql) {
            Statement st(file.handle(), sql);
            return st.step() ? st.columnInt64(0) : -1;
        };
        QStringList counted;
        for (const FeeKindInfo &kind : feeKinds())
            counted << u"(select count(*) from %1)"_s.arg(kind.table);
        // One sum of the row counts of every fee table.
        const qint64 rows = value(u"select "_s + counted.join(u" + "_s));
        QVERIFY(rows > 10000);
        // Each row must count once in the sums.
        QCOMPARE(value(u"select sum(笔数) from 月度费用合计"_s), rows);
        QCOMPARE(value(u"select sum(出车次数) from 月度出车合计"_s), value(u"select count(*) from 使用记录"_s));

        // The schema, index for index and trigger for trigger, that of a file made empty and
        // brought up by the upgrade list.
        auto schemaOf = [](db::Backend *db) {
            QStringList items;
            // Names starting with sqlite are left out, and the list is sorted so the order of
            // creation does not matter. Each entry's text is compared in full.
            Statement st(db, u"select type, name, tbl_name, sql from sqlite_master where name not like 'sqlite%' "
                             u"order by type, name"_s);
            while (st.step())
                items << u"%1 %2 on %3: %4"_s.arg(st.columnText(0), st.columnText(1), st.columnText(2), st.columnText(3));
            return items;
        };
        QTemporaryDir empty;
        const QString made = empty.filePath(u"cars.mdb"_s);
        // A new database from the schema file in a temporary folder, with the same password.
        createDatabase(QStringLiteral(SCHEMA_FILE), made, file.password());
        Connection reference(u"reference"_s);
        // Points the connection string at the new file; the empty server keeps it on the file even
        // when the tests run on a server.
        reference.setConnectionString(QString::fromLatin1(frmdata::ConnectionString)
                                          .replace(u"Data Source=cars.mdb"_s, u"Data Source="_s + made));
        reference.setServer(QString());
        // apply gives the steps it ran; a fresh file must have needed some.
        QVERIFY(!schemaupgrade::apply(reference.handle()).empty());
        const QStringList generated = schemaOf(file.handle());
        // More than 50 items, so the comparison is not of two near-empty schemas.
        QVERIFY(generated.size() > 50);
        QCOMPARE(generated, schemaOf(reference.handle()));

        // Written to afterwards, as the program and plain statements write it.
        file.execute(u"delete from 燃料费用 where rowid % 3 = 0"_s);
        file.execute(u"update 使用记录 set 发车日期 = 发车日期 + 20 where rowid % 5 = 0"_s);
        file.execute(u"insert into 维修费用 (日期, 车牌号码, 合计) select 日期 + 1, 车牌号码, 10 from 维修费用 where rowid % 4 = 0"_s);
        QCOMPARE(keptsums::differences(file.handle()), QStringList());
    }
};

// Creates the application and runs every private slot of TestKeptSums in order.
QTEST_MAIN(TestKeptSums)
#include "tst_keptsums.moc"
