/*
 * Exercises the maintenance module's odometer and service-due logic. Each slot builds its own
 * TestDatabase, writes rows through it and reads through a frmdata connection (adoConn). The
 * helpers turn dates into day-number SQL literals and seed a small fleet. The slots check several
 * things: that the reading taken from trips, repairs and typed readings agrees between the C++
 * path (readings, current, judge) and the SQL statements (planRowsSql, countDue, dueRowsSql); that
 * the kept odometer follows every write, survives two concurrent writers and is rebuilt when
 * missing; and that the generated office sample holds every kind of plan. Several slots branch on
 * TestDatabase::onServer(), because a file database takes one writer at a time.
 */
#include "connection.h"
#include "datamodule.h"
#include "dataset.h"
#include "datetime.h"
#include "dberror.h"
#include "maintenanceschema.h"
#include "schemaupgrade.h"
#include "servicedue.h"
#include "servicework.h"
#include "testsupport.h"

#include <QtTest>
#include <atomic>
#include <thread>

namespace {

// The day after a 29 February.
const QDate Today(2028, 3, 1);

// Writes a date as the number days::fromDate gives, with 17 significant digits so the SQL literal
// carries the whole number rather than the six-digit rounding QString::number uses by default.
QString day(const QDate &date)
{
    return QString::number(days::fromDate(date), 'g', 17);
}

// Turns a case value into an SQL literal for the plan insert: a null variant becomes null, a date
// becomes its day number, a string is wrapped in single quotes, and an int or double goes in as
// its own text.
QString orNull(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("null");
    if (v.typeId() == QMetaType::QDate)
        return day(v.toDate());
    if (v.typeId() == QMetaType::QString)
        return u'\'' + v.toString() + u'\'';
    return v.toString();
}


// Every plan row's reading as the kept odometer gives it and as the rows give it, "plate item km".
QStringList planReadings(Connection &c, bool kept)
{
    Dataset q(&c, QStringLiteral("q"));
    // The kept flag chooses whether 当前里程 comes from the kept odometer or from the rows; ordering
    // by plate and then item makes two lists comparable entry by entry and puts 京A1 first in the
    // fleet.
    q.setSql(maintenance::planRowsSql(kept) + QStringLiteral(" order by 车牌号码, 项目名称"));
    q.open();
    QStringList out;
    for (int p = 0; p < q.recordCount(); ++p) {
        // A null 当前里程, meaning no reading at all, prints as "-", which is what the "every row
        // deleted" case expects.
        out << QStringLiteral("%1 %2 %3").arg(q.valueAt(p, q.fieldByName(QStringLiteral("车牌号码")).index()).toString(),
                                              q.valueAt(p, q.fieldByName(QStringLiteral("项目名称")).index()).toString(),
                                              q.isNullAt(p, q.fieldByName(QStringLiteral("当前里程")).index())
                                                  ? QStringLiteral("-")
                                                  : QString::number(q.numberAt(p, q.fieldByName(QStringLiteral("当前里程")).index()), 'g', 17));
    }
    return out;
}

QString serverUri()
{
    // On a file database the URI is empty; only the two-desk and upgrade slots use it, and only on
    // the server.
    return TestDatabase::onServer() ? Connection::readServerFile(QString::fromUtf8(Connection::ServerFile)) : QString();
}

// Two vehicles with trips, repairs and typed readings, and a plan each; a third with a plan only.
void odometerFleet(const TestDatabase &db)
{
    db.exec(QStringLiteral("insert into 车辆登记 (车牌号码) values ('京A1'), ('京A2'), ('京A3')"));
    db.exec(QStringLiteral("insert into 保养计划 (车牌号码, 项目名称, 间隔公里) values ('京A1', '机油机滤', 5000), "
                           "('京A2', '机油机滤', 5000), ('京A3', '轮胎换位', 10000)"));
    // For 京A1 this gives trips ending at 10100 (20 days ago) and 10500 (10 days ago), repairs
    // reading '10900' (15 days ago) and '10600' (5 days ago), and a typed 10700 three days ago
    // that is not set aside, so its reading starts at 10700.
    for (const char *plate : {"京A1", "京A2"}) {
        const QString p = QString::fromUtf8(plate);
        // The two vehicles' readings lie far apart, so no value of one can pass for the other's.
        const double base = p == QStringLiteral("京A1") ? 10000 : 50000;
        // The two-argument arg fills %1 and %2, and each later arg fills the lowest placeholder
        // left, %3 to %5 in turn.
        db.exec(QStringLiteral("insert into 使用记录 (车牌号码, 发车日期, 终止里程) values ('%1', %2, %3), ('%1', %4, %5)")
                    .arg(p, day(Today.addDays(-20))).arg(base + 100).arg(day(Today.addDays(-10))).arg(base + 500));
        // Repair readings go in as quoted text, the form the odometer has to parse.
        db.exec(QStringLiteral("insert into 维修费用 (车牌号码, 日期, 里程表读数) values ('%1', %2, '%3'), ('%1', %4, '%5')")
                    .arg(p, day(Today.addDays(-15))).arg(base + 900).arg(day(Today.addDays(-5))).arg(base + 600));
        db.exec(QStringLiteral("insert into 里程读数 (车牌号码, 日期, 读数, 搁置) values ('%1', %2, %3, 0)")
                    .arg(p, day(Today.addDays(-3))).arg(base + 700));
    }
}

} // namespace

// Slots with a _data twin run once per newRow, each run with its own TestDatabase and frmdata.
class ServiceDueTest : public QObject {
    Q_OBJECT

private slots:
    // The odometer reading of a vehicle, from trips, repairs' readings and typed readings.
    void odometerFromThreeSources_data()
    {
        // expected is an empty QVariant when the vehicle has no reading; backwards is how many of
        // its readings are flagged backwards.
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<int>("backwards");
        // Each builder yields one insert for 京A1 dated d days from Today; typed puts aside into
        // 搁置, where 1 sets the reading aside.
        const auto trip = [](int d, double km) {
            return QStringLiteral("insert into 使用记录 (车牌号码, 发车日期, 终止里程) values ('京A1', %1, %2)").arg(day(Today.addDays(d))).arg(km);
        };
        const auto repair = [](int d, const QString &text) {
            return QStringLiteral("insert into 维修费用 (车牌号码, 日期, 里程表读数) values ('京A1', %1, '%2')").arg(day(Today.addDays(d)), text);
        };
        const auto typed = [](int d, double km, int aside) {
            return QStringLiteral("insert into 里程读数 (车牌号码, 日期, 读数, 搁置) values ('京A1', %1, %2, %3)").arg(day(Today.addDays(d))).arg(km).arg(aside);
        };
        // No rows at all: current returns nothing and the SQL's 当前里程 is null.
        QTest::newRow("none") << QStringList{} << QVariant() << 0;
        QTest::newRow("trips only") << QStringList{trip(-9, 12000), trip(-3, 12500)} << QVariant(12500.0) << 0;
        QTest::newRow("repair text read as a number") << QStringList{trip(-9, 12000), repair(-2, QStringLiteral(" 12800 "))}
                                                      << QVariant(12800.0) << 0;
        // None of the repair texts parses as a number, so the repairs give nothing and the trip's
        // 12000 stands.
        QTest::newRow("repair text that is no number") << QStringList{trip(-9, 12000), repair(-2, QStringLiteral("约13000")),
                                                                      repair(-1, QStringLiteral("1.3.0")), repair(-1, QStringLiteral("."))}
                                                       << QVariant(12000.0) << 0;
        // Only the latest repair counts: 13000 from five days ago is passed over, and 12500 from
        // two days ago is taken because it is above the trip's 12000.
        QTest::newRow("the latest repair's reading, not an older one") << QStringList{trip(-9, 12000), repair(-5, QStringLiteral("13000")),
                                                                                 repair(-2, QStringLiteral("12500"))}
                                                                   << QVariant(12500.0) << 0;
        QTest::newRow("typed highest") << QStringList{trip(-9, 12000), repair(-5, QStringLiteral("12100.5")), typed(-1, 12300, 0)}
                                       << QVariant(12300.0) << 0;
        // A set-aside typed reading is ignored however high it is.
        QTest::newRow("typed set aside") << QStringList{trip(-9, 12000), typed(-1, 99999, 1)} << QVariant(12000.0) << 0;
        // A repair reading of 900, below the trip's 20000, is flagged backwards and leaves the
        // reading at 20000.
        QTest::newRow("backwards reading not taken") << QStringList{trip(-9, 20000), repair(-1, QStringLiteral("900"))}
                                                     << QVariant(20000.0) << 1;
    }
    void odometerFromThreeSources()
    {
        QFETCH(QStringList, rows);
        QFETCH(QVariant, expected);
        QFETCH(int, backwards);
        TestDatabase db;
        // One vehicle with one plan, so planRowsSql yields exactly one row to set against the C++
        // reading.
        db.exec(QStringLiteral("insert into 车辆登记 (车牌号码) values ('京A1')"));
        db.exec(QStringLiteral("insert into 保养计划 (车牌号码, 项目名称, 间隔公里) values ('京A1', '机油机滤', 5000)"));
        for (const QString &row : rows)
            db.exec(row);
        frmdata data;
        // readings gathers every source's reading for the plate; current picks the one the
        // odometer takes, or none.
        const QList<maintenance::Reading> all = maintenance::readings(data.adoConn, QStringLiteral("京A1"));
        const std::optional<maintenance::Reading> now = maintenance::current(all);
        QCOMPARE(now ? QVariant(now->km) : QVariant(), expected);
        QCOMPARE(int(std::count_if(all.begin(), all.end(), [](const auto &r) { return r.backwards; })), backwards);
        // The statement the counts use takes the same reading.
        Dataset q(&data.adoConn, QStringLiteral("q"));
        q.setSql(maintenance::planRowsSql());
        q.open();
        QCOMPARE(q.recordCount(), 1);
        const QVariant sql = q.fieldByName(QStringLiteral("当前里程")).value();
        // The SQL value is turned into a double so it compares equal to expected, which holds a
        // double.
        QCOMPARE(sql.isNull() ? QVariant() : QVariant(sql.toDouble()), expected);
    }

    // The odometer the database keeps follows every writer: after each plain statement from a
    // second connection it is what the rows give, and the plan rows read the same reading
    // from it as from the rows.
    void keptOdometer_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("reading"); // 京A1's at the end
        const QString a1 = QStringLiteral("车牌号码 = '京A1'");
        // Unlike the earlier builders, these take the plate and the value already as SQL text, so
        // a case can quote it or write null.
        const auto trip = [](const QString &plate, int d, const QString &km) {
            return QStringLiteral("insert into 使用记录 (车牌号码, 发车日期, 终止里程) values (%1, %2, %3)").arg(plate, day(Today.addDays(d)), km);
        };
        const auto repair = [](const QString &plate, int d, const QString &text) {
            return QStringLiteral("insert into 维修费用 (车牌号码, 日期, 里程表读数) values (%1, %2, %3)").arg(plate, day(Today.addDays(d)), text);
        };
        // With no statements the reading is the fleet's typed 10700.
        QTest::newRow("as made") << QStringList{} << QStringLiteral("10700");
        QTest::newRow("a trip added") << QStringList{trip(QStringLiteral("'京A1'"), -1, QStringLiteral("11000"))} << QStringLiteral("11000");
        // Changing the 10100 trip to 12000 lifts the trip maximum above every other source.
        QTest::newRow("a trip's end changed") << QStringList{QStringLiteral("update 使用记录 set 终止里程 = 12000 where %1 and 终止里程 = 10100").arg(a1)}
                                              << QStringLiteral("12000");
        // Deleting the highest trip must bring the kept value back down to 10700, not leave it at
        // 13000.
        QTest::newRow("the highest trip deleted")
            << QStringList{trip(QStringLiteral("'京A1'"), -1, QStringLiteral("13000")), QStringLiteral("delete from 使用记录 where 终止里程 = 13000")}
            << QStringLiteral("10700");
        QTest::newRow("a trip moved to another vehicle")
            << QStringList{trip(QStringLiteral("'京A1'"), -1, QStringLiteral("13000")),
                           QStringLiteral("update 使用记录 set 车牌号码 = '京A3' where 终止里程 = 13000")}
            << QStringLiteral("10700");
        // The plate goes through null and back, so the kept odometer must follow an update from a
        // plate to null and one from null to a plate.
        QTest::newRow("a trip's plate emptied and given")
            << QStringList{QStringLiteral("update 使用记录 set 车牌号码 = null where %1").arg(a1),
                           QStringLiteral("update 使用记录 set 车牌号码 = '京A1' where 车牌号码 is null")}
            << QStringLiteral("10700");
        QTest::newRow("a repair's reading as text") << QStringList{repair(QStringLiteral("'京A1'"), -1, QStringLiteral("' 15000 '"))}
                                                    << QStringLiteral("15000");
        // A later repair whose text is no number hides the earlier '15000', so the reading falls
        // back to the fleet's 10700.
        QTest::newRow("the latest repair's reading no number")
            << QStringList{repair(QStringLiteral("'京A1'"), -1, QStringLiteral("'15000'")),
                           repair(QStringLiteral("'京A1'"), 0, QStringLiteral("'约16000'"))}
            << QStringLiteral("10700");
        // Every 京A1 repair now reads '17000', the latest one included.
        QTest::newRow("a repair's reading changed") << QStringList{QStringLiteral("update 维修费用 set 里程表读数 = '17000' where %1").arg(a1)}
                                                    << QStringLiteral("17000");
        // '10900' becomes '20000' dated 15 days ago, which is still older than '10600'; moved to
        // yesterday it becomes the latest and the reading is 20000; moved back 30 days, '10600' is
        // the latest again and the reading returns to 10700.
        QTest::newRow("a repair's date moved before another")
            << QStringList{QStringLiteral("update 维修费用 set 里程表读数 = '20000' where %1 and 里程表读数 = '10900'").arg(a1),
                           QStringLiteral("update 维修费用 set 日期 = %1 where %2 and 里程表读数 = '20000'").arg(day(Today.addDays(-1)), a1),
                           QStringLiteral("update 维修费用 set 日期 = %1 where %2 and 里程表读数 = '20000'").arg(day(Today.addDays(-30)), a1)}
            << QStringLiteral("10700");
        QTest::newRow("a repair moved to another vehicle")
            << QStringList{repair(QStringLiteral("'京A1'"), -1, QStringLiteral("'18000'")),
                           QStringLiteral("update 维修费用 set 车牌号码 = '京A3' where 里程表读数 = '18000'")}
            << QStringLiteral("10700");
        // Without the '10600' repair, the older '10900' is the latest and exceeds the typed 10700.
        QTest::newRow("a repair deleted") << QStringList{QStringLiteral("delete from 维修费用 where %1 and 里程表读数 = '10600'").arg(a1)}
                                          << QStringLiteral("10900");
        // With the typed reading set aside, the latest repair's 10600 is above the trips' 10500.
        QTest::newRow("a typed reading set aside") << QStringList{QStringLiteral("update 里程读数 set 搁置 = 1 where %1").arg(a1)}
                                                   << QStringLiteral("10600");
        QTest::newRow("a typed reading set aside and restored")
            << QStringList{QStringLiteral("update 里程读数 set 搁置 = 1 where %1").arg(a1), QStringLiteral("update 里程读数 set 搁置 = 0 where %1").arg(a1)}
            << QStringLiteral("10700");
        // The typed reading goes to 99999 and then to 京A3, so 京A1 falls back to 10600 while 京A3's
        // plan gains a reading, which the kept-against-rows comparison also covers.
        QTest::newRow("a typed reading changed and moved")
            << QStringList{QStringLiteral("update 里程读数 set 读数 = 99999 where %1").arg(a1),
                           QStringLiteral("update 里程读数 set 车牌号码 = '京A3' where 读数 = 99999")}
            << QStringLiteral("10600");
        // One statement copies every trip of both vehicles a day later and 5000 higher, so 京A1's
        // top trip becomes 15500.
        QTest::newRow("many rows in one statement")
            << QStringList{QStringLiteral("insert into 使用记录 (车牌号码, 发车日期, 终止里程) select 车牌号码, 发车日期 + 1, 终止里程 + 5000 from 使用记录")}
            << QStringLiteral("15500");
        QTest::newRow("every row deleted")
            << QStringList{QStringLiteral("delete from 使用记录"), QStringLiteral("delete from 维修费用"), QStringLiteral("delete from 里程读数")}
            << QStringLiteral("-");
    }
    void keptOdometer()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, reading);
        TestDatabase db;
        // frmdata's connection does the reading, and db is the second connection that writes the
        // plain statements.
        frmdata data;
        odometerFleet(db);
        // The fleet must start with a kept odometer that matches the rows.
        QVERIFY(maintenance::odometerKept(data.adoConn));
        QCOMPARE(maintenance::odometerDifferences(data.adoConn.handle()), QStringList());
        for (const QString &statement : statements) {
            db.exec(statement);
            // Differences are checked after every statement, not only at the end, and
            // odometerDifferences is called again to put the statement and what disagreed into the
            // message.
            QVERIFY2(maintenance::odometerDifferences(data.adoConn.handle()).isEmpty(),
                     qPrintable(statement + u'\n' + maintenance::odometerDifferences(data.adoConn.handle()).join(u'\n')));
        }
        const QStringList kept = planReadings(data.adoConn, true);
        // Every plan row of all three vehicles must read the same from the kept odometer as from
        // the rows.
        QCOMPARE(kept, planReadings(data.adoConn, false));
        QCOMPARE(kept.first(), QStringLiteral("京A1 机油机滤 %1").arg(reading));
    }

    // Two desks write trips of the same vehicle at once, the second while the first has not
    // committed: neither waits for ever, both are counted.
    void keptOdometerTwoDesks()
    {
        TestDatabase db;
        frmdata data;
        odometerFleet(db);
        const QString insert = QStringLiteral("insert into 使用记录 (车牌号码, 发车日期, 终止里程) values ('京A1', %1, %2)");
        const QString uri = serverUri();
        // written is set on the second thread and read only after join, as is refused.
        std::atomic<bool> written = false;
        QString refused;
        std::thread second;
        // The first desk's transaction writes a 30000 trip and turns the '10600' repair into
        // '30100', then stays open while the second desk writes.
        data.adoConn.inTransaction([&] {
            data.adoConn.execute(insert.arg(day(Today)).arg(30000));
            data.adoConn.execute(QStringLiteral("update 维修费用 set 里程表读数 = '30100' where 车牌号码 = '京A1' and 里程表读数 = '10600'"));
            if (!TestDatabase::onServer())
                return; // the file has one writer at a time
            // The second desk has its own thread and connection, so its statements reach the
            // server while the first transaction is still open; a DbError message is kept in
            // refused to explain a failure.
            second = std::thread([&] {
                try {
                    Connection other(QStringLiteral("other"));
                    useDatabase(other, uri);
                    other.open();
                    other.execute(insert.arg(day(Today)).arg(31000));
                    other.execute(QStringLiteral("update 里程读数 set 读数 = 32000 where 车牌号码 = '京A1'"));
                    written = true;
                } catch (const DbError &e) {
                    refused = e.message();
                }
            });
            // Holds the first transaction open for 300 ms before it commits, giving the second
            // desk time to start writing.
            QTest::qWait(300);
        });
        // On a file database no thread was started, so the second desk's statements run after the
        // commit through db.
        if (second.joinable()) {
            second.join();
            // written is true only if both of the second desk's statements went through.
            QVERIFY2(written, qPrintable(refused));
        } else {
            db.exec(insert.arg(day(Today)).arg(31000));
            db.exec(QStringLiteral("update 里程读数 set 读数 = 32000 where 车牌号码 = '京A1'"));
        }
        QCOMPARE(maintenance::odometerDifferences(data.adoConn.handle()), QStringList());
        // The typed 32000 is above the trip's 31000 and the repair's 30100, so the final reading
        // shows the second desk's update was taken in.
        QCOMPARE(planReadings(data.adoConn, true).first(), QStringLiteral("京A1 机油机滤 32000"));
    }

    // A trigger missing, or the whole kept odometer (a database from before it, an older backup
    // restored), while rows were written: the statements read the rows meanwhile; the upgrade
    // (the file's next start, makedb --server) makes it again from the rows.
    void keptOdometerMissing_data()
    {
        QTest::addColumn<bool>("all");
        QTest::newRow("one trigger") << false;
        QTest::newRow("from before the kept odometer") << true;
    }
    void keptOdometerMissing()
    {
        QFETCH(bool, all);
        TestDatabase db;
        // Held in a unique_ptr so the file case can destroy it and make a new one.
        auto data = std::make_unique<frmdata>();
        odometerFleet(db);
        const bool server = TestDatabase::onServer();
        QStringList drop;
        // With all false only the trigger of 使用记录 is dropped; on the server triggers are dropped
        // by name on their table, while on the file the name carries the suffix _增.
        for (const QString &table : {QStringLiteral("使用记录"), QStringLiteral("维修费用"), QStringLiteral("里程读数")}) {
            if (!all && table != QStringLiteral("使用记录"))
                continue;
            const QString name = table + QStringLiteral("_当前里程");
            drop << (server ? QStringLiteral("drop trigger %1 on %2").arg(name, table) : QStringLiteral("drop trigger %1_增").arg(name));
        }
        // Dropping the table too leaves the database as it was before the kept odometer existed.
        if (all)
            drop << QStringLiteral("drop table 当前里程");
        for (const QString &statement : std::as_const(drop))
            db.exec(statement);
        // The 40000 trip is written while nothing keeps the odometer, so only the rows hold it.
        db.exec(QStringLiteral("insert into 使用记录 (车牌号码, 发车日期, 终止里程) values ('京A1', %1, 40000)").arg(day(Today)));
        db.exec(QStringLiteral("update 保养计划 set 上次里程 = 30000 where 车牌号码 = '京A1'"));
        // The missing trigger or table must be noticed, so the statements read from the rows
        // instead.
        QVERIFY(!maintenance::odometerKept(data->adoConn));
        // Read from the rows meanwhile: 40,000 is past 30,000 and 5,000.
        QCOMPARE(maintenance::countDue(data->adoConn, Today).overdue, 1);
        Dataset q(&data->adoConn, QStringLiteral("q"));
        // vehiclePlanSql(false) takes 当前里程 from the rows for the plate given as the parameter.
        q.setSql(maintenance::vehiclePlanSql(false));
        q.setParam(QStringLiteral("plate"), QStringLiteral("京A1"));
        q.open();
        QCOMPARE(q.fieldByName(QStringLiteral("当前里程")).asFloat(), 40000.0);
        if (server) {
            // What makedb --server runs.
            Connection admin(QStringLiteral("admin"));
            useDatabase(admin, serverUri());
            admin.open();
            // Exactly one upgrade step must apply to this database.
            QCOMPARE(schemaupgrade::apply(admin.handle()).size(), size_t(1));
        } else {
            // The old frmdata is destroyed first, then a new one starts on the same file, as the
            // program's next start would.
            data.reset();
            data = std::make_unique<frmdata>();
        }
        // After the rebuild the kept odometer exists again, matches the rows and holds the 40000
        // written while it was missing.
        QVERIFY(maintenance::odometerKept(data->adoConn));
        QCOMPARE(maintenance::odometerDifferences(data->adoConn.handle()), QStringList());
        QCOMPARE(planReadings(data->adoConn, true).first(), QStringLiteral("京A1 机油机滤 40000"));
    }

    // Each plan row against the day: which alert, and the one-statement count and rows agree.
    void whatIsDue()
    {
        TestDatabase db;
        // Fields follow the plan columns in the insert's order; paused, registered and state keep
        // their defaults unless a case gives them.
        struct Case {
            QString plate;        // also the plan's remark
            QVariant km, months, advKm, advDays, lastDate, lastKm;
            QVariant odometer;    // a trip's end reading, none when null
            maintenance::Urgency urgency;
            QDate next;           // the expected next due date (invalid: none)
            int paused = 0;
            bool registered = true;
            QString state; // a change of the vehicle's state ten days ago
        };
        using U = maintenance::Urgency;
        const QVariant none;
        // With last km 10000 and a 5000 interval the km fall due at 15000: 14000 leaves 1000, over
        // the 500 advance (None), 14500 leaves 500 (Due), 15000 is Due even without an advance,
        // and 15100 is past (Overdue). 20 September plus six months is 20 March, 19 days off and
        // beyond 15 (None). A plan with no last date and no last km is Due at once; one with no
        // last km ignores its km interval.
        const QList<Case> cases{
            {QStringLiteral("km-ahead"), 5000, none, 500, none, none, 10000, 14000.0, U::None, {}},
            {QStringLiteral("km-advance"), 5000, none, 500, none, none, 10000, 14500.0, U::Due, {}},
            {QStringLiteral("km-reached-no-advance"), 5000, none, none, none, none, 10000, 15000.0, U::Due, {}},
            {QStringLiteral("km-overdue"), 5000, none, 500, none, none, 10000, 15100.0, U::Overdue, {}},
            {QStringLiteral("months-ahead"), none, 6, none, 15, QDate(2027, 9, 20), none, 30000.0, U::None, QDate(2028, 3, 20)},
            {QStringLiteral("months-advance"), none, 6, none, 15, QDate(2027, 9, 10), none, none, U::Due, QDate(2028, 3, 10)},
            {QStringLiteral("months-today"), none, 6, none, none, QDate(2027, 9, 1), none, none, U::Due, QDate(2028, 3, 1)},
            // 31 August and six months: the end of February, a leap day, yesterday.
            {QStringLiteral("month-end-29feb"), none, 6, none, 15, QDate(2027, 8, 31), none, none, U::Overdue, QDate(2028, 2, 29)},
            {QStringLiteral("month-end-30"), none, 1, none, 0, QDate(2028, 1, 31), none, none, U::Overdue, QDate(2028, 2, 29)},
            {QStringLiteral("both-km-first"), 5000, 6, 500, 15, QDate(2028, 1, 1), 10000, 15200.0, U::Overdue, QDate(2028, 7, 1)},
            {QStringLiteral("both-date-first"), 5000, 6, 500, 15, QDate(2027, 9, 5), 10000, 11000.0, U::Due, QDate(2028, 3, 5)},
            {QStringLiteral("both-neither"), 5000, 6, 500, 15, QDate(2027, 12, 5), 10000, 11000.0, U::None, QDate(2028, 6, 5)},
            {QStringLiteral("no-reading"), 5000, none, 500, none, none, 10000, none, U::None, {}},
            {QStringLiteral("date-but-no-km"), 5000, 6, 500, 15, QDate(2028, 1, 10), none, 99000.0, U::None, QDate(2028, 7, 10)},
            {QStringLiteral("never-serviced"), 5000, 6, 500, 15, none, none, 100.0, U::Due, {}},
            {QStringLiteral("never-serviced-no-reading"), none, 6, none, 15, none, none, none, U::Due, {}},
            {QStringLiteral("paused"), 5000, 6, 500, 15, QDate(2026, 1, 1), 10000, 30000.0, U::None, QDate(2026, 7, 1), 1},
            {QStringLiteral("not-registered"), 5000, none, 500, none, none, 0, 90000.0, U::None, {}, 0, false},
            // Laid up or scrapped: no longer looked after; back in use: as before.
            {QStringLiteral("laid-up"), 5000, none, 500, none, none, 0, 90000.0, U::None, {}, 0, true, QStringLiteral("停用")},
            {QStringLiteral("scrapped"), 5000, none, 500, none, none, 0, 90000.0, U::None, {}, 0, true, QStringLiteral("报废")},
            {QStringLiteral("in-use-again"), 5000, none, 500, none, none, 10000, 15100.0, U::Overdue, {}, 0, true,
             QStringLiteral("在用")},
        };
        // Counts the cases planRowsSql must leave out: plates not in 车辆登记 and those with a state
        // of 停用 or 报废.
        int leftOut = 0;
        for (const Case &c : cases) {
            if (c.registered)
                db.exec(QStringLiteral("insert into 车辆登记 (车牌号码) values ('%1')").arg(c.plate));
            // The state row is dated ten days before the real current date, not before the fixed
            // Today.
            if (!c.state.isEmpty())
                db.exec(QStringLiteral("insert into 车辆状态 (车牌号码, 状态, 日期) values ('%1', '%2', %3)")
                            .arg(c.plate, c.state, day(QDate::currentDate().addDays(-10))));
            leftOut += !c.registered || c.state == QStringLiteral("停用") || c.state == QStringLiteral("报废");
            // Written with the next date of a longer interval: the write path recomputes it.
            db.exec(QStringLiteral("insert into 保养计划 (车牌号码, 项目名称, 间隔公里, 间隔月数, 提前公里, 提前天数, 上次日期, 上次里程, "
                                   "下次日期, 暂停) values ('%1', '机油机滤', %2, %3, %4, %5, %6, %7, %8, %9)")
                        .arg(c.plate, orNull(c.km), orNull(c.months), orNull(c.advKm), orNull(c.advDays), orNull(c.lastDate),
                             orNull(c.lastKm), day(Today.addYears(1)))
                        .arg(c.paused));
            // Cases without an odometer get no trip and so have no reading at all.
            if (!c.odometer.isNull())
                db.exec(QStringLiteral("insert into 使用记录 (车牌号码, 发车日期, 终止里程) values ('%1', %2, %3)")
                            .arg(c.plate, day(Today.addDays(-3)), c.odometer.toString()));
        }
        // A backwards reading of the km-overdue vehicle never lowers its reading.
        db.exec(QStringLiteral("insert into 维修费用 (车牌号码, 日期, 里程表读数) values ('km-overdue', %1, '800')").arg(day(Today)));

        frmdata data;
        // The stored 下次日期 read below must equal judge's next date, so the year-ahead value written
        // above must not survive this.
        maintenance::fillNextDates(data.adoConn);
        Dataset rows(&data.adoConn, QStringLiteral("rows"));
        rows.setSql(maintenance::planRowsSql());
        rows.open();
        // Only registered vehicles that are neither laid up nor scrapped come back.
        QCOMPARE(rows.recordCount(), int(cases.size()) - leftOut);
        int due = 0, overdue = 0;
        QStringList dueRows;
        for (int p = 0; p < rows.recordCount(); ++p) {
            const auto value = [&](const QString &column) { return rows.valueAt(p, rows.fieldByName(column).index()); };
            const QString plate = value(QStringLiteral("车牌号码")).toString();
            // Every row's plate is one of the case plates, so the lookup finds its case.
            const auto c = std::find_if(cases.begin(), cases.end(), [&](const Case &x) { return x.plate == plate; });
            const maintenance::Plan plan{value(QStringLiteral("间隔公里")), value(QStringLiteral("间隔月数")), value(QStringLiteral("提前公里")),
                                         value(QStringLiteral("提前天数")), value(QStringLiteral("上次日期")), value(QStringLiteral("上次里程")),
                                         value(QStringLiteral("暂停"))};
            const auto odometer = maintenance::current(maintenance::readings(data.adoConn, plate));
            // judge gets the reading the C++ path derives, or nullopt when there is none, and the
            // same Today the SQL count gets.
            const maintenance::Judgement j = maintenance::judge(plan, odometer ? std::optional(odometer->km) : std::nullopt, Today);
            QVERIFY2(j.urgency == c->urgency, qPrintable(plate));
            QVERIFY2(j.nextDate == c->next, qPrintable(plate));
            const QVariant stored = value(QStringLiteral("下次日期"));
            // A null stored date must mean no next date is expected; otherwise its date part must
            // match, e.g. 29 February 2028 for 31 August 2027 plus six months.
            QVERIFY2(stored.isNull() ? !c->next.isValid() : stored.toDateTime().date() == c->next, qPrintable(plate));
            // due counts Due and Overdue together, which is the count countDue's due is checked
            // against.
            due += j.urgency != U::None;
            overdue += j.urgency == U::Overdue;
            if (j.urgency != U::None)
                dueRows << plate;
        }
        const maintenance::Count count = maintenance::countDue(data.adoConn, Today);
        QCOMPARE(count.due, due);
        QCOMPARE(count.overdue, overdue);
        Dataset listed(&data.adoConn, QStringLiteral("listed"));
        listed.setSql(maintenance::dueRowsSql());
        // dueRowsSql takes today as a day number, the same form day() writes into the rows.
        listed.setParam(QStringLiteral("today"), days::fromDate(Today));
        listed.open();
        QStringList sqlRows;
        for (int p = 0; p < listed.recordCount(); ++p)
            sqlRows << listed.valueAt(p, listed.fieldByName(QStringLiteral("车牌号码")).index()).toString();
        // Both lists are sorted, so only their contents are compared, not their order.
        sqlRows.sort();
        dueRows.sort();
        QCOMPARE(sqlRows, dueRows);
    }

    // The daily distance of the last 90 days estimates the day a km interval falls due.
    void estimate()
    {
        TestDatabase db;
        // Trips 80 and 40 days ago at 10000 and 12000 give 2000 km over 40 days, 50 km a day.
        db.exec(QStringLiteral("insert into 使用记录 (车牌号码, 发车日期, 终止里程) values ('京A1', %1, 10000)").arg(day(Today.addDays(-80))));
        db.exec(QStringLiteral("insert into 使用记录 (车牌号码, 发车日期, 终止里程) values ('京A1', %1, 12000)").arg(day(Today.addDays(-40))));
        // Older than 90 days: not part of the pace.
        db.exec(QStringLiteral("insert into 使用记录 (车牌号码, 发车日期, 终止里程) values ('京A1', %1, 1000)").arg(day(Today.addDays(-200))));
        frmdata data;
        const QHash<QString, double> pace = maintenance::dailyDistances(data.adoConn, Today);
        QCOMPARE(pace.value(QStringLiteral("京A1")), 50.0);
        // A 5000 interval from 10000 with the reading at 12000 leaves 3000 km; at 50 km a day that
        // is 60 days after Today.
        const maintenance::Judgement j = maintenance::judge({5000, {}, 500, {}, {}, 10000, 0}, 12000, Today);
        QCOMPARE(maintenance::estimatedDate(j, pace.value(QStringLiteral("京A1")), Today), Today.addDays(60));
    }

    // The office sample holds plans of every kind the rule tells apart, and readings of each kind.
    void sampleHoldsEveryCase()
    {
        TestDatabase folder;
        // The TestDatabase's file is removed so generateOffice writes the sample at that path; an
        // empty returned string means it succeeded.
        QFile::remove(folder.path());
        QCOMPARE(generateOffice(folder.path()), QString());
        Connection file(QStringLiteral("file"));
        useDatabase(file, QString());
        Dataset rows(&file, QStringLiteral("rows"));
        rows.setSql(maintenance::planRowsSql());
        rows.open();
        // The sample is judged against the real current date, not the fixed Today.
        const QDate today = QDate::currentDate();
        QSet<QString> kinds;
        QSet<QString> plates;
        for (int p = 0; p < rows.recordCount(); ++p) {
            const auto value = [&](const char16_t *column) { return rows.valueAt(p, rows.fieldByName(QString::fromUtf16(column)).index()); };
            const maintenance::Plan plan{value(u"间隔公里"), value(u"间隔月数"), value(u"提前公里"), value(u"提前天数"),
                                         value(u"上次日期"), value(u"上次里程"), value(u"暂停")};
            const QVariant odometer = value(u"当前里程");
            const maintenance::Judgement j =
                maintenance::judge(plan, odometer.isNull() ? std::nullopt : std::optional(odometer.toDouble()), today);
            plates << value(u"车牌号码").toString();
            // A null advance reads as 0, so byKm then means the km are already reached; byDate
            // works the same way.
            const bool byKm = j.remainingKm && *j.remainingKm <= plan.advanceKm.toDouble();
            const bool byDate = j.remainingDays && *j.remainingDays <= plan.advanceDays.toDouble();
            // The kinds are tried in this order, so a paused plan counts only as paused and a
            // never-serviced one only as never serviced, whatever its urgency; "by km" or "by
            // date" is added only when exactly one side is within its advance.
            if (plan.paused.toInt() != 0)
                kinds << QStringLiteral("paused");
            else if (plan.lastDate.isNull() && plan.lastKm.isNull())
                kinds << QStringLiteral("never serviced");
            else if (j.urgency == maintenance::Urgency::None)
                kinds << QStringLiteral("not yet due");
            else
                kinds << (j.urgency == maintenance::Urgency::Overdue ? QStringLiteral("overdue") : QStringLiteral("due"))
                              + (byKm && !byDate ? QStringLiteral(" by km") : byDate && !byKm ? QStringLiteral(" by date") : QString());
        }
        // Each of these seven kinds must occur at least once; a due or overdue plan that falls
        // within both advances or neither is not required.
        for (const QString &kind : {u"paused"_qs, u"never serviced"_qs, u"not yet due"_qs, u"overdue by km"_qs, u"overdue by date"_qs,
                                    u"due by km"_qs, u"due by date"_qs})
            QVERIFY2(kinds.contains(kind), qPrintable(kind));
        bool backwards = false, setAside = false;
        for (const QString &plate : std::as_const(plates))
            for (const maintenance::Reading &r : maintenance::readings(file, plate)) {
                // The sample needs at least one typed reading flagged backwards and at least one
                // set-aside reading among its planned vehicles.
                backwards = backwards || (r.backwards && r.source == maintenance::Reading::Source::Typed);
                setAside = setAside || r.setAside;
            }
        QVERIFY(backwards);
        QVERIFY(setAside);
    }
};

// The class is declared in this .cpp with Q_OBJECT, so the included moc output supplies its
// meta-object, through which QTEST_MAIN runs the slots.
QTEST_MAIN(ServiceDueTest)
#include "tst_servicedue.moc"
