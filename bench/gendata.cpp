// Fills a new copy of the delivered database with a plausible fleet: "office" (about 50
// vehicles over 3 years), "fleet" (2,000 vehicles, 500 drivers, 200,000 rows in each
// expense table, 300,000 trips, 100,000 status board entries) or "city" (10,000 vehicles,
// 2,500 drivers over 10 years: 4 million rows in each expense table and 4 million trips,
// about 40 million rows, for seeing how the work grows). Also how a new user gets a demo
// database.
//
// The file comes out as the program leaves it after its first start: the schema's indexes and
// the upgrade list's steps, the monthly sums among them, all there. The rows go in first with
// no index and no trigger to keep, and the indexes and the sums are made from them afterwards
// in one pass each: kept up row by row, a city's random plates would have each of its ten
// million inserts seek through indexes far larger than the page cache.
#include "connection.h"
#include "datamodule.h"
#include "datetime.h"
#include "dbcreate.h"
#include "dberror.h"
#include "schemaupgrade.h"
#include "servicedue.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

namespace {

// A fixed seed, so each run with the same kind and the same start day gives the same rows.
QRandomGenerator rng(20101013);

// Returns a uniformly chosen element by reference, so the list must outlive the use of the result.
template <typename T>
const T &pick(const QList<T> &list)
{
    return list[int(rng.bounded(quint32(list.size())))];
}

double money(double low, double high)
{
    return std::round((low + rng.generateDouble() * (high - low)) * 100) / 100;
}

// Rows of one insert statement, sent many to a statement: the schema's checks (a typeof(...)
// IN (...) makes its little table of values once per statement, not per row) and the
// statement's own start are paid once per batch. The rows go in in the order given; the
// last batch goes with finish() or the end of the inserter.
class Inserter {
public:
    // Splits the statement at its last "values ": everything up to and including it is the head,
    // and the parenthesised group after it is repeated once per row in the prepared text.
    Inserter(sqlite3 *db, const QString &sql) : m_db(db)
    {
        const QByteArray text = sql.toUtf8();
        // The +7 is the length of "values " with its space; a statement without that word gives -1
        // here and a head of its first six bytes.
        const qsizetype at = text.lastIndexOf("values ");
        m_head = text.left(at + 7);
        m_group = text.mid(at + 7).trimmed();
        // One column per placeholder in the group, so the values pushed for each row must match
        // the count of "?" in it.
        m_columns = int(m_group.count('?'));
        // About 2000 parameters per statement: 12 columns give 166 rows per batch (1992
        // parameters), and the 28 columns of the repair table give 71.
        m_batch = std::max(1, 2000 / std::max(1, m_columns));
        // The full-size statement is prepared once and reused with reset; only the final short
        // batch gets a statement of its own.
        m_full = prepare(m_batch);
        m_pending.reserve(m_batch * m_columns);
    }
    // Sends whatever rows are still pending, so a scope that ends without finish() still writes
    // its last batch.
    ~Inserter()
    {
        // A destructor cannot let the error escape, so a failed last batch ends the whole process
        // with status 1.
        try {
            finish();
        } catch (const DbError &e) {
            std::fprintf(stderr, "gendata: %s\n", qPrintable(e.message()));
            std::exit(1);
        }
        sqlite3_finalize(m_full);
    }
    // Values are only collected here; nothing reaches the database until row() completes a batch
    // or finish() runs.
    Inserter &operator<<(const QVariant &v)
    {
        m_pending << v;
        return *this;
    }
    // Marks the end of a row and sends a full batch once m_batch rows are pending.
    void row()
    {
        // The check only sees the total modulo the column count, so a row short by a value is
        // caught here only when the total does not land on a multiple.
        if (m_pending.size() % m_columns != 0)
            throw DbError(QStringLiteral("%1 values for %2 columns").arg(m_pending.size() % m_columns).arg(m_columns));
        ++m_rows;
        // With 500 drivers and a batch of 166 rows, three full batches go here and the last 2 rows
        // wait for finish().
        if (m_pending.size() == qsizetype(m_batch) * m_columns)
            send(m_full);
    }
    // Sends the rows not sent yet.
    void finish()
    {
        // Nothing to send, so no statement is prepared for zero rows.
        if (m_pending.isEmpty())
            return;
        // A statement sized to exactly the pending rows: 2 leftover rows of 12 columns get a
        // two-group statement with 24 placeholders.
        sqlite3_stmt *rest = prepare(int(m_pending.size() / m_columns));
        // The one-off statement is finalized on both the error path and the normal path, and the
        // error is rethrown.
        try {
            send(rest);
        } catch (...) {
            sqlite3_finalize(rest);
            throw;
        }
        sqlite3_finalize(rest);
    }
    qint64 rows() const { return m_rows; }

private:
    // Builds "head (group),(group),..." with the group repeated rows times and compiles it; a
    // compile error becomes a DbError with the library's message.
    sqlite3_stmt *prepare(int rows)
    {
        QByteArray sql = m_head;
        for (int i = 0; i < rows; ++i)
            sql += (i ? "," : "") + m_group;
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(m_db)));
        return st;
    }
    void send(sqlite3_stmt *st)
    {
        // Parameters are 1-based in SQLite, and the values go in row after row in the order they
        // were pushed.
        for (int i = 0; i < m_pending.size(); ++i)
            bindValue(st, i + 1, m_pending[i]);
        // The pending values are cleared before the step, so a failed batch is dropped and not
        // sent again with the next one.
        m_pending.clear();
        // A multi-row insert finishes in one step; anything but SQLITE_DONE is a failure, such as
        // a broken constraint or a wrong type.
        if (sqlite3_step(st) != SQLITE_DONE) {
            // The message is read before the reset so it still describes the failed step.
            const QString error = QString::fromUtf8(sqlite3_errmsg(m_db));
            // Reset on the error path too, so that m_full stays usable even though the batch was
            // lost.
            sqlite3_reset(st);
            throw DbError(error);
        }
        sqlite3_reset(st);
    }

    // Not owned: the caller keeps the connection open for the whole life of the inserter.
    sqlite3 *m_db;
    QByteArray m_head, m_group;
    int m_columns = 1, m_batch = 1;
    sqlite3_stmt *m_full = nullptr;
    // Values of the rows not yet sent, at most m_batch rows' worth.
    QList<QVariant> m_pending;
    // Rows completed through row(), counted whether or not they have been sent yet.
    qint64 m_rows = 0;
};

// Runs one or more statements with no result rows, turning the error text into a DbError after
// freeing the library's copy.
void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString text = QString::fromUtf8(error);
        sqlite3_free(error);
        throw DbError(text);
    }
}

// The statements of a query's first column, in the order the query gives them.
QList<QByteArray> column(sqlite3 *db, const char *sql)
{
    // Rows whose first column is NULL would reach the QByteArray constructor as a null pointer;
    // the queries here ask only for non-null sql and for names.
    QList<QByteArray> out;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    // Stops at the first step that is not a row, so an error part way through returns the rows
    // read so far without throwing.
    while (sqlite3_step(st) == SQLITE_ROW)
        out << QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
}

// What each stage took, on the standard output: where a large sample's time goes.
class Stages {
public:
    // The clock runs from construction, so the first stage also counts everything done before it.
    Stages() { m_clock.start(); }
    // Reports the time since the previous stage, adds it to the running total and restarts the
    // clock; a negative row count leaves the rows column blank.
    void done(const char *what, qint64 rows = -1)
    {
        const double seconds = m_clock.nsecsElapsed() / 1e9;
        if (rows >= 0)
            std::printf("  %-36s %10lld rows %8.1f s\n", what, static_cast<long long>(rows), seconds);
        else
            std::printf("  %-36s %15s %8.1f s\n", what, "", seconds);
        std::fflush(stdout);
        m_total += seconds;
        m_clock.restart();
    }
    double total() const { return m_total; }

private:
    QElapsedTimer m_clock;
    double m_total = 0;
};

} // namespace

// Expects exactly a kind, the schema file and the output path; anything else prints the usage and
// returns 2.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Four arguments because the program's own name is the first one.
    const QStringList args = app.arguments();
    if (args.size() != 4
        || (args[1] != QLatin1String("office") && args[1] != QLatin1String("fleet") && args[1] != QLatin1String("city"))) {
        std::fprintf(stderr, "usage: gendata office|fleet|city SCHEMA.sql OUTPUT.mdb\n");
        return 2;
    }
    // The city is a fleet grown: every "fleet" rule holds for it with larger numbers.
    const bool city = args[1] == QLatin1String("city");
    // city implies fleet, so every later "fleet ? ..." choice also takes the large branch for a
    // city.
    const bool fleet = city || args[1] == QLatin1String("fleet");
    // Multiplies only the status board and the tyre records: a city gets 500,000 status entries
    // and 250,000 tyre records.
    const int scale = city ? 5 : 1; // of the lists that grow with the vehicles
    const int vehicles = city ? 10000 : fleet ? 2000 : 50;
    const int drivers = city ? 2500 : fleet ? 500 : 40;
    // For an office count() works from per-vehicle yearly rates over 3 years instead, e.g. 50 * 8
    // * 3 = 1,200 repair rows.
    const int expensesPerTable = city ? 4000000 : fleet ? 200000 : 0; // office: by the calendar below
    const int trips = city ? 4000000 : fleet ? 300000 : 12000;
    // Everything is dated back from today, so two runs on different days give different dates even
    // with the same seed.
    const QDate end = QDate::currentDate();
    const QDate start = end.addYears(city ? -10 : -3);
    // The number of days in the range; day() adds 0 to span, both ends included.
    const int span = int(start.daysTo(end));

    // Written under a name of its own and given the asked one when complete: a run stopped
    // half way leaves no sample that looks whole.
    const QString work = args[3] + QStringLiteral(".generating");
    try {
        // An existing output is never overwritten; the error path only removes the .generating
        // file.
        if (QFileInfo::exists(args[3]))
            throw DbError(QStringLiteral("%1 exists already").arg(args[3]));
        // Clears the working file left by a run that was stopped, so createDatabase starts from
        // nothing.
        QFile::remove(work);
        // This Connection only parses the program's connection string, so the new file gets the
        // same password the program will open it with.
        Connection parse(QStringLiteral("gendata"));
        parse.setConnectionString(QLatin1String(frmdata::ConnectionString));
        createDatabase(args[2], work, parse.password());
        Stages stages;
        sqlite3 *db = nullptr;
        // A second, raw handle to the file createDatabase made, used for the bulk work up to the
        // COMMIT.
        sqlite3_open(work.toUtf8().constData(), &db);
        // A file nobody else has open yet, written once: no journal, no waiting for the disk,
        // a page cache that holds the indexes being made.
        exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE; "
                 "PRAGMA cache_size=-1048576; BEGIN");
        // The schema's indexes, taken off while the rows go in and made again, from the same
        // statements, once they are all there.
        const QList<QByteArray> indexes = column(db, "select sql from sqlite_master where type = 'index' and sql is not null "
                                                     "order by rowid");
        // Dropped by name after their text is saved, so the loop below later rebuilds exactly
        // these from their own statements.
        for (const QByteArray &name : column(db, "select name from sqlite_master where type = 'index' and sql is not null"))
            exec(db, ("drop index \"" + name + "\"").constData());

        const QList<QString> provinces{QStringLiteral("京"), QStringLiteral("沪"), QStringLiteral("粤"), QStringLiteral("苏"),
                                       QStringLiteral("浙"), QStringLiteral("鲁"), QStringLiteral("川"), QStringLiteral("鄂")};
        const QList<QString> surnames{QStringLiteral("王"), QStringLiteral("李"), QStringLiteral("张"), QStringLiteral("刘"),
                                      QStringLiteral("陈"), QStringLiteral("杨"), QStringLiteral("赵"), QStringLiteral("黄"),
                                      QStringLiteral("周"), QStringLiteral("吴"), QStringLiteral("徐"), QStringLiteral("孙")};
        const QList<QString> given{QStringLiteral("伟"), QStringLiteral("芳"), QStringLiteral("娜"), QStringLiteral("敏"),
                                   QStringLiteral("静"), QStringLiteral("强"), QStringLiteral("磊"), QStringLiteral("军"),
                                   QStringLiteral("洋"), QStringLiteral("勇"), QStringLiteral("艳"), QStringLiteral("杰"),
                                   QStringLiteral("涛"), QStringLiteral("明"), QStringLiteral("超"), QStringLiteral("华")};
        const QList<QString> types{QStringLiteral("轿车"), QStringLiteral("面包车"), QStringLiteral("货车"),
                                   QStringLiteral("客车"), QStringLiteral("越野车")};
        const QList<QString> models{QStringLiteral("桑塔纳3000"), QStringLiteral("帕萨特B5"), QStringLiteral("金杯海狮"),
                                    QStringLiteral("解放CA1040"), QStringLiteral("宇通ZK6100"), QStringLiteral("三菱帕杰罗")};
        const QList<QString> colours{QStringLiteral("红色"), QStringLiteral("银色"), QStringLiteral("黑色"),
                                     QStringLiteral("蓝色"), QStringLiteral("白色")};
        const QList<QString> units{QStringLiteral("办公室"), QStringLiteral("销售部"), QStringLiteral("生产部"),
                                   QStringLiteral("运输队"), QStringLiteral("后勤处")};
        const QList<QString> places{QStringLiteral("公司本部"), QStringLiteral("火车站"), QStringLiteral("机场"),
                                    QStringLiteral("二号仓库"), QStringLiteral("市政府"), QStringLiteral("开发区")};
        const QList<QString> parts{QStringLiteral("机油滤清器"), QStringLiteral("刹车片"), QStringLiteral("火花塞"),
                                   QStringLiteral("轮胎"), QStringLiteral("蓄电池"), QStringLiteral("雨刮器"),
                                   QStringLiteral("空气滤清器"), QStringLiteral("离合器片")};

        // A surname plus one or two given characters, each about half the time.
        auto name = [&] { return pick(surnames) + pick(given) + (rng.bounded(2) ? pick(given) : QString()); };
        // A random day from start to end inclusive, as the day number days::fromDate gives; later
        // code adds fractions of a day to it for times.
        auto day = [&] { return days::fromDate(start.addDays(rng.bounded(span + 1))); };

        // Kept so that vehicles, trips, accidents and violations name drivers that exist.
        QList<QString> driverNames;
        {
            Inserter ins(db, QStringLiteral("insert into 驾驶人员 (姓名, 性别, 出生日期, 民族, 学历, 驾龄, 何年参加工作, "
                                             "驾驭证号, 准驾车型, 领证日期, 联系电话, 单位或住址) values (?,?,?,?,?,?,?,?,?,?,?,?)"));
            // Birth days stop at 28, so every month gives a valid date.
            for (int i = 0; i < drivers; ++i) {
                const QString n = name();
                driverNames << n;
                // rng.bounded(5) is zero one time in five, so about four drivers in five are 男.
                ins << n << (rng.bounded(5) ? QStringLiteral("男") : QStringLiteral("女"))
                    << days::fromDate(QDate(1960 + rng.bounded(40), 1 + rng.bounded(12), 1 + rng.bounded(28)))
                    << QStringLiteral("汉族") << pick(QList<QString>{QStringLiteral("高中"), QStringLiteral("中专"), QStringLiteral("大专")})
                    << QString::number(2 + rng.bounded(25))
                    << days::fromDate(QDate(1985 + rng.bounded(35), 1 + rng.bounded(12), 1))
                    << QStringLiteral("%1").arg(110101197000000000LL + rng.bounded(999999999))
                    << pick(QList<QString>{QStringLiteral("A1"), QStringLiteral("B2"), QStringLiteral("C1")})
                    << days::fromDate(QDate(1990 + rng.bounded(30), 1 + rng.bounded(12), 1))
                    << QStringLiteral("13%1").arg(100000000 + rng.bounded(899999999)) << pick(units);
                ins.row();
            }
            ins.finish();
            stages.done("驾驶人员", ins.rows());
        }
        // Kept so that every later table refers only to registered plates.
        QList<QString> plates;
        {
            Inserter ins(db, QStringLiteral("insert into 车辆登记 (车牌号码, 车辆类型, 车身颜色, 驾驭员, 购置日期, 购买价格, "
                                             "发动机号, 车架号, 厂牌型号, 载重, 座位, 使用人或单位, 车辆所在单位, 年度检审情况, 保险情况) "
                                             "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
            QSet<QString> used;
            // Draws until the count is reached; a plate already drawn is skipped, so the plates
            // are unique and each is inserted once.
            while (plates.size() < vehicles) {
                // A province character, a letter from A to H and a number from 10000 to 99998.
                const QString plate = pick(provinces) + QChar('A' + rng.bounded(8)) + QString::number(10000 + rng.bounded(89999));
                if (used.contains(plate))
                    continue;
                used.insert(plate);
                plates << plate;
                // Purchase dates fall up to 1,999 days before the sample's start, so every vehicle
                // is bought before its first expense.
                ins << plate << pick(types) << pick(colours) << pick(driverNames)
                    << days::fromDate(start.addDays(-int(rng.bounded(2000)))) << QString::number(80000 + rng.bounded(300000))
                    << QStringLiteral("E%1").arg(rng.bounded(9999999)) << QStringLiteral("LSV%1").arg(rng.bounded(99999999))
                    << pick(models) << QStringLiteral("%1吨").arg(1 + rng.bounded(10)) << QString::number(2 + rng.bounded(50))
                    << pick(units) << pick(units) << QStringLiteral("已年审") << QStringLiteral("已投保");
                ins.row();
            }
            ins.finish();
            stages.done("车辆登记", ins.rows());
        }

        // Each vehicle's odometer runs on with the days at a pace of its own, so that a trip's,
        // a repair's or a tyre's reading is where it stood that day and the readings climb with
        // the dates, as a real fleet's do; the plans judge against the highest.
        QHash<QString, std::pair<double, double>> meters; // reading at the start, km a day
        // Starting readings run from 5,000 to 154,999 km and paces from 40 to 199 km a day, per
        // plate.
        for (const QString &plate : plates)
            meters.insert(plate, {5000.0 + rng.bounded(150000), 40.0 + rng.bounded(160)});
        const double firstDay = days::fromDate(start);
        // The reading a plate shows at a given day number: with a base of 10,000 and a pace of
        // 100, a day 30.5 days after start reads floor(10,000 + 3,050) = 13,050.
        const auto readingOn = [&](const QString &plate, double day) {
            const auto &[base, pace] = meters[plate];
            return std::floor(base + pace * (day - firstDay));
        };
        // The highest reading seen per plate in repairs and trips; the maintenance plans measure
        // against it, and plates missing from it count as 0.
        QHash<QString, double> odometer;

        // The fleet and the city use a fixed count per expense table; an office uses a yearly rate
        // per vehicle over 3 years.
        auto count = [&](int perVehiclePerYear) { return fleet ? expensesPerTable : vehicles * perVehiclePerYear * 3; };
        {
            QString cols = QStringLiteral("日期, 车牌号码");
            QString marks = QStringLiteral("?,?");
            // Ten pairs of part name and amount columns, e.g. 零件名称1 and 金额1.
            for (int i = 1; i <= 10; ++i) {
                cols += QStringLiteral(", 零件名称%1, 金额%1").arg(i);
                marks += QStringLiteral(",?,?");
            }
            // 2 + 20 + 6 = 28 placeholders per row, which the Inserter turns into 71 rows per
            // statement.
            Inserter ins(db, QStringLiteral("insert into 维修费用 (%1, 工时费, 合计, 经手人, 备注, 作业项目, 里程表读数) values (%2,?,?,?,?,?,?)")
                                 .arg(cols, marks));
            for (int i = 0, n = count(8); i < n; ++i) {
                const double d = day();
                const QString &plate = pick(plates);
                ins << d << plate;
                // Each repair fills one to four part slots; the remaining slots up to ten are
                // bound as NULL pairs so the row keeps its 28 values.
                const int used = 1 + int(rng.bounded(4));
                double total = 0;
                for (int p = 1; p <= 10; ++p) {
                    if (p <= used) {
                        const double amount = money(20, 800);
                        total += amount;
                        ins << pick(parts) << amount;
                    } else {
                        ins << QVariant() << QVariant();
                    }
                }
                const double labour = money(50, 400);
                // Read at noon of the repair day, so it lies between the readings of trips that
                // day.
                const double reading = readingOn(plate, d + 0.5);
                // 合计 is the parts' sum plus labour; the reading goes in as text.
                ins << labour << total + labour << name() << QVariant() << QStringLiteral("常规保养") << QString::number(reading);
                ins.row();
                // operator[] adds a plate at 0 on its first repair, and max keeps the highest
                // reading so far.
                double &highest = odometer[plate];
                highest = std::max(highest, reading);
            }
            ins.finish();
            stages.done("维修费用", ins.rows());
        }
        // Inserts count(perYear) rows filled by the callback and labels the stage with the third
        // word of the statement, the table name.
        auto simple = [&](const QString &sql, int perYear, const std::function<void(Inserter &)> &fill) {
            Inserter ins(db, sql);
            for (int i = 0, n = count(perYear); i < n; ++i) {
                fill(ins);
                ins.row();
            }
            ins.finish();
            stages.done(qPrintable(sql.section(QLatin1Char(' '), 2, 2)), ins.rows());
        };
        simple(QStringLiteral("insert into 燃料费用 (日期, 车牌号码, 金额, 外购油量, 厂内加油量, 经手人) values (?,?,?,?,?,?)"), 50,
               [&](Inserter &ins) {
                   // The amount is the two quantities' sum times 7.5, rounded to cents: 10 and 4
                   // give 105.00.
                   const double outside = money(0, 60), inside = money(0, 40);
                   ins << day() << pick(plates) << std::round((outside + inside) * 7.5 * 100) / 100 << outside << inside << name();
               });
        simple(QStringLiteral("insert into 洗车费用 (日期, 车牌号码, 洗车次数, 单价金额, 合计金额) values (?,?,?,?,?)"), 12,
               [&](Inserter &ins) {
                   // One to three washes, and the total is their count times the unit price.
                   const int times = 1 + int(rng.bounded(3));
                   const double price = money(10, 40);
                   ins << day() << pick(plates) << times << price << times * price;
               });
        // The two tables share their columns, so one statement is formatted per table name.
        for (const char *table : {"养路费用", "年审费用"})
            simple(QStringLiteral("insert into %1 (日期, 车牌号码, 使用单位, 登记单位, 金额) values (?,?,?,?,?)").arg(QString::fromUtf8(table)), 1,
                   [&](Inserter &ins) { ins << day() << pick(plates) << pick(units) << pick(units) << money(200, 2000); });
        simple(QStringLiteral("insert into 停车费用 (日期, 车牌号码, 停车次数, 单价金额, 合计金额) values (?,?,?,?,?)"), 20,
               [&](Inserter &ins) {
                   // One to five stays; the count goes in as text and the total as count times
                   // price.
                   const int times = 1 + int(rng.bounded(5));
                   const double price = money(2, 15);
                   ins << day() << pick(plates) << QString::number(times) << price << times * price;
               });
        simple(QStringLiteral("insert into 保险费用 (保险公司, 日期, 出保时间, 车牌号码, 金额) values (?,?,?,?,?)"), 1,
               [&](Inserter &ins) {
                   // The cover ends 365 days after the day it starts.
                   const double from = day();
                   ins << pick(QList<QString>{QStringLiteral("中国人保"), QStringLiteral("平安保险"), QStringLiteral("太平洋保险")})
                       << from << from + 365 << pick(plates) << money(2000, 9000);
               });
        simple(QStringLiteral("insert into 路桥费用 (车牌号码, 日期, 费用金额, 路线名称, 经手人) values (?,?,?,?,?)"), 30,
               [&](Inserter &ins) { ins << pick(plates) << day() << money(5, 120) << QStringLiteral("京石高速") << name(); });
        simple(QStringLiteral("insert into 其它费用 (日期, 车牌号码, 费用名称, 费用金额, 经手人) values (?,?,?,?,?)"), 4,
               [&](Inserter &ins) { ins << day() << pick(plates) << QStringLiteral("罚款") << money(50, 500) << name(); });

        {
            Inserter ins(db, QStringLiteral("insert into 使用记录 (车牌号码, 发车地点, 到达地点, 发车日期, 发车时间, 截止日期, 截止时间, "
                                             "使用单位, 事由, 驾驶员, 起始里程, 终止里程, 行驶公里) values (?,?,?,?,?,?,?,?,?,?,?,?,?)"));
            for (int i = 0; i < trips; ++i) {
                const double d = day();
                const QString &plate = pick(plates);
                // Back by the evening's arrival, at most a day's driving long.
                const double arrival = (14 + rng.bounded(6)) / 24.0;
                // The trip ends at the plate's reading at arrival time, and starts a distance back
                // from it.
                const double to = readingOn(plate, d + arrival);
                // From 5 up to a day's pace less one, so a plate at 120 km a day drives 5 to 124
                // km.
                const double distance = 5 + rng.bounded(quint32(meters[plate].second));
                const double from = to - distance;
                // Departure falls between 08:00 and 11:00 on the same day as the arrival.
                ins << plate << pick(places) << pick(places) << d << (8 + rng.bounded(4)) / 24.0 << d << arrival << pick(units)
                    << QStringLiteral("公务") << pick(driverNames) << from << to << distance;
                ins.row();
                // The arrival reading raises the highest reading just as the repairs do.
                double &highest = odometer[plate];
                highest = std::max(highest, to);
            }
            ins.finish();
            stages.done("使用记录", ins.rows());
        }
        {
            Inserter ins(db, QStringLiteral("insert into 事故管理 (车牌号码, 车辆类型, 驾驭员, 所属部门, 发生时间, 发生地点, 事故概要, "
                                             "公司暂时负担金额, 对方姓名) values (?,?,?,?,?,?,?,?,?)"));
            // One accident per ten vehicles plus one; the Inserter's destructor sends the rows
            // when the block ends.
            for (int i = 0; i < vehicles / 10 + 1; ++i) {
                ins << pick(plates) << pick(types) << pick(driverNames) << pick(units) << day() << pick(places)
                    << QStringLiteral("追尾") << QString::number(500 + rng.bounded(5000)) << name();
                ins.row();
            }
        }
        {
            // The status board: mostly the three statuses, some padded, other words and empty ones.
            const QList<QString> cargo{QStringLiteral("钢材"), QStringLiteral("办公用品"), QStringLiteral("水泥"),
                                       QStringLiteral("家电"), QStringLiteral("粮食"), QStringLiteral("建材")};
            Inserter ins(db, QStringLiteral("insert into cldt (rq, cphm, jsy, lxfs, sfd, mdd, czhw, fcsj, ddsj, bz, zt, cllx) "
                                             "values (?,?,?,?,?,?,?,?,?,?,?,?)"));
            // 100,000 entries for a fleet, 500,000 for a city, 3,000 for an office.
            for (int i = 0, n = fleet ? 100000 * scale : 3000; i < n; ++i) {
                // Of 100 rolls: 0–39 出车, 40–69 待命, 70–84 维修, 85–87 the padded 出车, 88–92 one of two
                // other words, and 93–99 leave the status NULL.
                const quint32 roll = rng.bounded(100);
                QVariant status;
                if (roll < 40)
                    status = QStringLiteral("出车");
                else if (roll < 70)
                    status = QStringLiteral("待命");
                else if (roll < 85)
                    status = QStringLiteral("维修");
                else if (roll < 88)
                    status = QStringLiteral(" 出车 ");
                else if (roll < 93)
                    status = rng.bounded(2) ? QStringLiteral("空闲") : QStringLiteral("外借");
                // About three in ten rows get no cargo, and about four in five no remark.
                ins << day() << pick(plates) << pick(driverNames) << QStringLiteral("13%1").arg(100000000 + rng.bounded(899999999))
                    << pick(places) << pick(places) << (rng.bounded(10) < 3 ? QVariant() : QVariant(pick(cargo)))
                    << (7 + rng.bounded(5)) / 24.0 << (12 + rng.bounded(8)) / 24.0
                    << (rng.bounded(5) ? QVariant() : QVariant(QStringLiteral("按时到达"))) << status << pick(types);
                ins.row();
            }
        }
        {
            // Tire brands, and fittings and removals over the plates and the years.
            QList<QString> brands;
            const QList<QString> makers{QStringLiteral("朝阳"), QStringLiteral("玲珑"), QStringLiteral("双钱"), QStringLiteral("风神"),
                                        QStringLiteral("三角"), QStringLiteral("米其林"), QStringLiteral("普利司通"),
                                        QStringLiteral("固特异"), QStringLiteral("马牌"), QStringLiteral("韩泰")};
            // Fifty brands for the tyre records to pick from.
            Inserter brand(db, QStringLiteral("insert into ltcp (序号, 轮胎厂牌, 备注) values (?,?,?)"));
            for (int i = 0; i < 50; ++i) {
                // The first ten are the makers' names; after that the name gets the round number,
                // e.g. i = 23 gives makers[3] followed by "2".
                brands << makers[i % makers.size()] + (i < makers.size() ? QString() : QString::number(i / makers.size()));
                // Numbers are two digits up to 09, then 10 to 50 as they come.
                brand << (i < 9 ? QStringLiteral("0%1").arg(i + 1) : QString::number(i + 1)) << brands.last() << QVariant();
                brand.row();
            }
            const QList<QString> sizes{QStringLiteral("195/65R15"), QStringLiteral("205/55R16"), QStringLiteral("7.50R16"),
                                       QStringLiteral("11R22.5")};
            Inserter ins(db, QStringLiteral("insert into ltdj (登记日期, 车牌号码, \"装用/卸下\", 轮胎编号, 车胎厂牌, 轮胎规格, "
                                             "里程表读数, 异常情况, 备注) values (?,?,?,?,?,?,?,?,?)"));
            // 50,000 tyre records for a fleet, 250,000 for a city, 2,000 for an office.
            for (int i = 0, n = fleet ? 50000 * scale : 2000; i < n; ++i) {
                const double d = day();
                const QString &plate = pick(plates);
                // About one record in twenty carries 鼓包.
                ins << d << plate << (rng.bounded(2) ? QStringLiteral("装用") : QStringLiteral("卸下"))
                    << QStringLiteral("LT%1").arg(100000 + rng.bounded(899999)) << pick(brands) << pick(sizes)
                    << readingOn(plate, d + 0.5) << (rng.bounded(20) ? QVariant() : QVariant(QStringLiteral("鼓包")))
                    << QVariant();
                ins.row();
            }
        }
        {
            // Three reminders per vehicle, dated against today so that every kind is there:
            // overdue, due today, due within the advance days, with empty advance days,
            // switched off, and (most) not yet due.
            const QList<QString> items{QStringLiteral("养路费提醒"), QStringLiteral("保险费提醒"), QStringLiteral("行驶证到期提醒")};
            Inserter ins(db, QStringLiteral("insert into warning (orderID, warningItem, carID, expiretime, remaindays, warningdays, "
                                             "iswarning, remark) values (?,?,?,?,?,?,?,?)"));
            // Counts all reminders across plates, so the case chosen below rotates through
            // vehicles as well as items.
            int n = 0;
            for (const QString &plate : plates) {
                for (const QString &item : items) {
                    ++n;
                    // Advance days from 7 to 30.
                    const int advance = 7 + int(rng.bounded(24));
                    // The default always lies past the advance days: with 10 advance days it is 11
                    // to 310 days away.
                    int remaining = advance + 1 + int(rng.bounded(300)); // not yet due
                    QVariant advanceDays = advance;
                    QString active = QStringLiteral("是");
                    // Five of every twenty reminders get a special case; the other fifteen stay
                    // not yet due.
                    switch (n % 20) {
                    case 0: remaining = -1 - int(rng.bounded(60)); break;           // overdue
                    case 1: remaining = 0; break;                                     // due today
                    case 2: remaining = 1 + int(rng.bounded(quint32(advance))); break; // within the advance days
                    case 3:                                                           // no advance days: due on the day
                        // Cycles through two days overdue, today and ten days ahead as successive
                        // twenties come round.
                        remaining = QList<int>{-2, 0, 10}[(n / 20) % 3];
                        advanceDays = QVariant();
                        break;
                    case 4:                                                           // switched off
                        // From 60 days overdue to 59 days ahead, with the reminder switched off.
                        remaining = int(rng.bounded(120)) - 60;
                        active = QStringLiteral("否");
                        break;
                    default: break;
                    }
                    // n starts at 1, so the numbers run 01 to 09 and then 10 onward.
                    ins << (n < 10 ? QStringLiteral("0%1").arg(n) : QString::number(n)) << item << plate
                        << days::fromDate(end.addDays(remaining)) << QVariant() << advanceDays << active << QVariant();
                    ins.row();
                }
            }
        }
        {
            // Traffic violations over the years, the recent ones partly unprocessed.
            const QList<QString> offences{QStringLiteral("超速行驶"), QStringLiteral("违反禁令标志"), QStringLiteral("违章停车"),
                                          QStringLiteral("闯红灯"), QStringLiteral("不按导向车道行驶"), QStringLiteral("未系安全带")};
            // Points and fines pair with the offences by position.
            const QList<int> points{3, 3, 0, 6, 2, 1};
            const QList<double> fines{200, 100, 150, 200, 100, 50};
            Inserter ins(db, QStringLiteral("insert into 违章登记 (发生时间, 车牌号码, 驾驶员, 地点, 违章行为, 罚款, 扣分, 处理状态, "
                                             "处理日期, 经手人) values (?,?,?,?,?,?,?,?,?,?)"));
            for (int i = 0, n = fleet ? 20000 : 300; i < n; ++i) {
                // The hour is 07:00 to 18:00 of the drawn day, as a fraction of a day.
                const double when = day() + (7 + rng.bounded(12)) / 24.0;
                const int o = int(rng.bounded(quint32(offences.size())));
                // Recent means within the last 60 days.
                const bool recent = when > days::fromDate(end.addDays(-60));
                const quint32 roll = rng.bounded(10);
                // Recent violations: rolls 0–3 unprocessed, 4–6 paid, 7–9 processed; older ones
                // are never unprocessed, so 0–6 paid and 7–9 processed.
                const QString state = recent && roll < 4 ? QStringLiteral("未处理")
                                                         : (roll < 7 ? QStringLiteral("已缴款") : QStringLiteral("已处理"));
                ins << when << pick(plates) << pick(driverNames) << pick(places) << offences[o] << fines[o] << points[o]
                    << state << (state == QStringLiteral("未处理") ? QVariant() : QVariant(std::floor(when) + 3)) << name();
                ins.row();
            }
        }
        {
            // A few vehicles laid up, some of them scrapped later, one back in use.
            Inserter ins(db, QStringLiteral("insert into 车辆状态 (车牌号码, 状态, 日期, 备注, 经手人, 登记时间) values (?,?,?,?,?,?)"));
            // Taken from the end of the plate list, so the changes fall on distinct vehicles.
            const int changed = fleet ? 40 : 3;
            for (int i = 0; i < changed; ++i) {
                const QString &plate = plates[plates.size() - 1 - i];
                // Laid up 30 to 629 days before today.
                const double laidUp = days::fromDate(end.addDays(-30 - int(rng.bounded(600))));
                ins << plate << QStringLiteral("停用") << laidUp << QStringLiteral("待修") << name() << laidUp;
                ins.row();
                // A vehicle with i % 3 == 0 stays laid up, one with 1 is scrapped 20 days later,
                // one with 2 is back in use 10 days later; an office's three cover one of each.
                if (i % 3 == 1) {
                    ins << plate << QStringLiteral("报废") << laidUp + 20 << QStringLiteral("到达报废年限") << name() << laidUp + 20;
                    ins.row();
                } else if (i % 3 == 2) {
                    ins << plate << QStringLiteral("在用") << laidUp + 10 << QStringLiteral("修复") << name() << laidUp + 10;
                    ins.row();
                }
            }
        }
        {
            // Maintenance plans: every item for every vehicle, judged against today so that each
            // case is there: overdue and due by km, by date, never serviced, paused, not yet due;
            // typed readings, one going backwards and one set aside.
            struct Item {
                QString name;
                int km, months, advKm, advDays;
            };
            // Name, interval in km and months, advance km and days; a 0 is stored as NULL through
            // orNull below.
            QList<Item> items{{QStringLiteral("机油机滤"), 5000, 6, 500, 15},  {QStringLiteral("空气滤清器"), 20000, 12, 1000, 30},
                              {QStringLiteral("轮胎换位"), 10000, 0, 500, 0},  {QStringLiteral("刹车油"), 40000, 24, 2000, 30},
                              {QStringLiteral("二级维护"), 15000, 6, 1000, 15}};
            // The larger samples add three items to the item list in the database and plan them
            // too.
            if (fleet) {
                const QList<Item> more{{QStringLiteral("空调滤芯"), 20000, 12, 1000, 30}, {QStringLiteral("火花塞"), 30000, 24, 1500, 30},
                                       {QStringLiteral("变速箱油"), 60000, 48, 3000, 30}};
                Inserter add(db, QStringLiteral("insert into 保养项目 (项目名称, 间隔公里, 间隔月数, 提前公里, 提前天数) values (?,?,?,?,?)"));
                for (const Item &i : more) {
                    add << i.name << i.km << i.months << i.advKm << i.advDays;
                    add.row();
                }
                items << more;
            }
            Inserter plan(db, QStringLiteral("insert into 保养计划 (车牌号码, 项目名称, 间隔公里, 间隔月数, 提前公里, 提前天数, 上次日期, "
                                              "上次里程, 下次日期, 暂停) values (?,?,?,?,?,?,?,?,?,?)"));
            Inserter done(db, QStringLiteral("insert into 保养记录 (车牌号码, 项目名称, 日期, 里程, 备注) values (?,?,?,?,?)"));
            Inserter typed(db, QStringLiteral("insert into 里程读数 (车牌号码, 日期, 读数, 搁置, 备注) values (?,?,?,?,?)"));
            // Turns zero intervals and advances into NULL, so an item with no month interval has
            // no date rule.
            const auto orNull = [](int v) { return v > 0 ? QVariant(v) : QVariant(); };
            int n = 0;
            for (const QString &plate : plates) {
                // The highest reading from repairs and trips, or 0 for a plate that had neither.
                const double odo = odometer.value(plate, 0);
                for (const Item &item : items) {
                    ++n;
                    QVariant lastKm, lastDate;
                    int paused = 0;
                    // Items with no month interval still get last dates spread over six months.
                    const int months = item.months > 0 ? item.months : 6;
                    // Six of every twelve plans get a special case; the other six are not yet due.
                    switch (n % 12) {
                    case 0: // overdue by km, the date not yet
                        // More than a full interval behind: at 80,000 km with a 5,000 interval
                        // this lies between 73,000 and 74,999.
                        lastKm = odo - item.km - 1 - rng.bounded(2000);
                        lastDate = days::fromDate(end.addDays(-1 - int(rng.bounded(quint32(months * 10)))));
                        break;
                    case 1: // due by km, within the advance
                        // Behind by less than the advance km, so the next service falls within it.
                        lastKm = odo - item.km + rng.bounded(quint32(item.advKm));
                        lastDate = days::fromDate(end.addDays(-1 - int(rng.bounded(quint32(months * 10)))));
                        break;
                    case 2: // due by date, within the advance days
                        // Little driven since the last service, so only the date can make it due.
                        lastKm = odo - rng.bounded(quint32(item.km / 4));
                        // The last date lies a full interval back plus 1 to advDays days, so the
                        // next date falls within the advance days ahead.
                        lastDate = days::fromDate(end.addMonths(-months).addDays(1 + int(rng.bounded(quint32(std::max(1, item.advDays))))));
                        break;
                    case 3: // overdue by date
                        lastKm = odo - rng.bounded(quint32(item.km / 4));
                        // A full interval and 1 to 60 more days back, so the next date has passed.
                        lastDate = days::fromDate(end.addMonths(-months).addDays(-1 - int(rng.bounded(60))));
                        break;
                    case 4: // never serviced
                        break;
                    case 5: // paused, whatever it would be
                        paused = 1;
                        // Two intervals behind and three years back, which would be overdue either
                        // way if it were not paused.
                        lastKm = odo - item.km * 2;
                        lastDate = days::fromDate(end.addYears(-3));
                        break;
                    default: // not yet due
                        lastKm = odo - rng.bounded(quint32(item.km / 2));
                        lastDate = days::fromDate(end.addDays(-int(rng.bounded(quint32(months * 15)))));
                        break;
                    }
                    // Plates with a low highest reading would give negative last readings; they
                    // are raised to 0.
                    if (!lastKm.isNull() && lastKm.toDouble() < 0)
                        lastKm = 0.0;
                    // Computed with the item's own months, not the six-month fallback used for the
                    // dates above.
                    const QDate next = maintenance::nextDate(lastDate, item.months);
                    plan << plate << item.name << item.km << orNull(item.months) << item.advKm << orNull(item.advDays) << lastDate
                         << lastKm << (next.isValid() ? QVariant(days::fromDate(next)) : QVariant()) << paused;
                    plan.row();
                    // Only plans with a last date get a matching service record, so the
                    // never-serviced plans have none.
                    if (!lastDate.isNull()) {
                        done << plate << item.name << lastDate << lastKm << QVariant();
                        done.row();
                    }
                }
                // Now and then a reading typed in the plan window: today's, one going backwards
                // (not taken), one set aside.
                switch (n % 7) {
                // A day-old reading 120 km past the highest.
                case 0: typed << plate << days::fromDate(end.addDays(-1)) << odo + 120 << 0 << QVariant(); typed.row(); break;
                // Today's reading 5,000 km below the highest, clamped at 0.
                case 1: typed << plate << days::fromDate(end) << std::max(0.0, odo - 5000) << 0 << QStringLiteral("读数倒退"); typed.row(); break;
                // An implausible reading 900,000 km ahead, marked as set aside with 1.
                case 2: typed << plate << days::fromDate(end.addDays(-3)) << odo + 900000 << 1 << QStringLiteral("录错"); typed.row(); break;
                default: break;
                }
            }
        }
        // Covers every table after the trips, since each block ends with its own inserter sending
        // its rows.
        stages.done("the other tables");
        // Each saved CREATE INDEX is run again now that all rows are in, each index built in one
        // pass.
        for (const QByteArray &sql : indexes)
            exec(db, sql.constData());
        // The one transaction opened with BEGIN ends here, after the indexes.
        exec(db, "COMMIT");
        // The number column shows how many indexes were rebuilt.
        stages.done("the indexes", indexes.size());
        // Closed before the program's own connection opens the file, which this exclusive lock
        // would otherwise keep out.
        sqlite3_close(db);

        // The steps of the upgrade list the program takes at its first start: the monthly sums
        // and their triggers, made by the same step from the rows.
        {
            Connection conn(QStringLiteral("gendata"));
            // The connection string points at the working file by absolute path, so the current
            // folder's name for the database does not matter.
            conn.setServer(QString()); // the file made here, whatever database.conf the folder holds
            conn.setConnectionString(QString::fromLatin1(frmdata::ConnectionString)
                                         .replace(QStringLiteral("Data Source=cars.mdb"),
                                                  QStringLiteral("Data Source=") + QDir::current().absoluteFilePath(work)));
            for (const char *pragma : {"PRAGMA journal_mode=OFF", "PRAGMA synchronous=OFF", "PRAGMA cache_size=-1048576"}) {
                Statement st(conn.handle(), QString::fromLatin1(pragma));
                while (st.step()) {
                }
            }
            // The number column shows how many steps the upgrade list applied.
            stages.done("the upgrade list's steps", qint64(schemaupgrade::apply(conn.handle()).size()));
        }
        // A fresh connection for the statistics the query planner reads.
        sqlite3_open(work.toUtf8().constData(), &db);
        // Sets the journal mode back to DELETE before the file is handed over.
        exec(db, "ANALYZE; PRAGMA journal_mode=DELETE;");
        sqlite3_close(db);
        stages.done("ANALYZE");
        // The sum of all stages reported so far.
        std::printf("  %-36s %15s %8.1f s\n", "in all", "", stages.total());
        // The output only appears under the asked name once every stage has succeeded; a failed
        // rename goes to the error path, which removes the working file.
        if (!QFile::rename(work, args[3]))
            throw DbError(QStringLiteral("cannot rename %1").arg(work));
    } catch (const DbError &e) {
        // Any DbError from any stage ends up here: the working file is removed and the run returns
        // 1.
        std::fprintf(stderr, "gendata: %s\n", qPrintable(e.message()));
        QFile::remove(work);
        return 1;
    }
    // Printed only after the rename, so the named file exists when this line appears.
    std::printf("created %s (%s)\n", qPrintable(args[3]), qPrintable(args[1]));
    return 0;
}
