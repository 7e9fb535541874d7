/*
 * Tests how the data module starts up. It checks which schema-upgrade statements are chosen from
 * the file version and sent, and what is reported when the database cannot be opened or lacks
 * tables, columns, indexes or triggers. It also checks how the shared datasets are read, either at
 * once or in the background. Helpers in the anonymous namespace fill every shared table with
 * awkward rows, read the expected key order on a separate connection and sum up what start-up left
 * behind. Background tests steer the loader through the static frmdata::setLoadGate, whose
 * callback is given dataset names, and clear it with an empty function before the test ends. Each
 * test makes its own TestDatabase and a PromptLog before building frmdata, so the log holds the
 * prompts start-up shows.
 */
#include "datamodule.h"
#include "dbcreate.h"
#include "feekinds.h"
#include "schemaupgrade.h"
#include "dberror.h"
#include "testsupport.h"

#include <QtTest>
#include <atomic>
#include <sqlite3.h>
#include <thread>

namespace {
// Starts from the program's own version record and changes only the file version, so a test can
// make start-up see any database version.
version::Record withVersion(const QString &fileVersion)
{
    version::Record r = version::program();
    r.fileVersion = fileVersion;
    return r;
}
// The exact text start-up shows when it cannot connect; the open-failure tests compare against it
// character for character.
const QString kConnectionError = QStringLiteral("数据库连接错误,程序终止");

// Every shared dataset read at start, with the column that tells its rows apart and the
// table and order it is read in.
struct SharedRead {
    // Object name of the frmdata child dataset, which shared() looks up.
    const char *dataset;
    const char *table;
    const char *key;
    const char *order; // empty: table order
};
// Listed in the order start-up reads the datasets: a failure reported for one entry leaves that
// entry and every later one closed, and outcome() reports them in this order.
const SharedRead kSharedReads[] = {
    {"qryCars", "车辆登记", "车牌号码", ""},
    {"qrydrivers", "驾驶人员", "姓名", ""},
    {"qryfeefix", "维修费用", "车牌号码", "日期"},
    {"qryfeefuel", "燃料费用", "车牌号码", "日期"},
    {"qryfeewash", "洗车费用", "车牌号码", "日期"},
    {"qryfeeroad", "养路费用", "车牌号码", "日期"},
    {"qryfeeparking", "停车费用", "车牌号码", "日期"},
    {"qryfeeinsurance", "保险费用", "车牌号码", ""},
    {"qryfeecheck", "年审费用", "车牌号码", "日期"},
    {"qryfeeroading", "路桥费用", "车牌号码", "日期"},
    {"qryfeeother", "其它费用", "车牌号码", "日期"},
    {"qryUseregister", "使用记录", "编号", "发车日期"},
    {"qryaccident", "事故管理", "车牌号码", ""},
    {"qryfhTZ", "发货台帐", "编号", "发货日期"},
};

// Rows whose dates repeat, are missing, carry a time of day or lie before 1899-12-30,
// inserted out of date order, with gaps in the row identities.
void fillWithEqualAndNullDates(const TestDatabase &db, int rows)
{
    // Every table gets the same treatment; tables with an empty order get only the key column.
    for (const SharedRead &r : kSharedReads) {
        const QString table = QString::fromUtf8(r.table);
        const QString key = QString::fromUtf8(r.key);
        const QString date = QString::fromUtf8(r.order);
        // The 编号 key gets the bare number, and every other key gets the text 'K' followed by the
        // number, so keys stay distinct within one fill.
        const QString keyValue = key == QStringLiteral("编号") ? QStringLiteral("n") : QStringLiteral("'K' || n");
        // The cases are tested in order, so n = 35 gives null before the %5 case is reached. Other
        // examples: n = 22 gives -3.5, before 1899-12-30; n = 10 gives 40000.25, a time of day; n
        // = 3 gives 40000 + 23757 % 13 = 40006. With only 13 plain values, equal dates are common.
        const QString dateValue = QStringLiteral(
            "case when n % 7 = 0 then null when n % 11 = 0 then -3.5 when n % 5 = 0 then 40000.25 "
            "else 40000 + (n * 7919) % 13 end");
        const QString columns = date.isEmpty() ? key : key + QLatin1Char(',') + date;
        const QString values = date.isEmpty() ? keyValue : keyValue + QLatin1Char(',') + dateValue;
        // Because 37 shares no factor with 3000, 50 or 20000, (n * 37) % rows is a permutation of
        // 1..rows. The rows are stored scrambled rather than in key or date order; for example, n
        // = rows sorts first with 0.
        db.exec(QStringLiteral("with recursive s(n) as (select 1 union all select n + 1 from s where n < %1) "
                               "insert into %2 (%3) select %4 from s order by (n * 37) % %1")
                    .arg(rows).arg(table, columns, values));
        // QString::arg leaves %% untouched, so it is replaced afterwards by the single % that
        // SQL's modulo needs. Deleting every ninth rowid leaves holes, so rowid and position no
        // longer agree.
        db.exec(QStringLiteral("delete from %1 where rowid %% 9 = 4").arg(table).replace(QLatin1String("%%"), QLatin1String("%")));
    }
}

// The keys in the order SQL gives them, rows of equal dates in stored order, read on a
// connection of their own.
QStringList keysBySql(const SharedRead &r)
{
    // A separate connection, so the expected order does not depend on frmdata's own connection or
    // loader.
    Connection c(QStringLiteral("bysql"));
    c.setConnectionString(QLatin1String(frmdata::ConnectionString));
    QString sql = QStringLiteral("select * from %1").arg(QString::fromUtf8(r.table));
    // Adding rowid breaks ties between equal dates in stored order; that is the order the shared
    // datasets must reproduce.
    sql += *r.order ? QStringLiteral(" order by ") + QString::fromUtf8(r.order) + QStringLiteral(", rowid")
                    : QStringLiteral(" order by rowid");
    // The SQL goes through the connection's translateQuery, as the program's own queries do, so it
    // suits either dialect.
    Statement st(c.handle(), c.translateQuery(sql));
    int column = 0;
    // select * gives no fixed position for the key, so the column is found by name.
    while (st.columnName(column) != QString::fromUtf8(r.key))
        ++column;
    QStringList keys;
    while (st.step())
        keys << st.columnText(column);
    return keys;
}

// Reads the key's display text for every record in the dataset's current order, to compare with
// keysBySql.
QStringList keysHeld(Dataset &ds, const char *key)
{
    const int field = ds.fieldByName(QString::fromUtf8(key)).index();
    QStringList keys;
    for (int i = 0; i < ds.recordCount(); ++i)
        keys << ds.displayAt(i, field);
    return keys;
}

Dataset *shared(frmdata &data, const char *name)
{
    // Finds the dataset by its object name among frmdata's direct children only, so tests can walk
    // kSharedReads instead of naming members.
    return data.findChild<Dataset *>(QString::fromUtf8(name), Qt::FindDirectChildrenOnly);
}

// What start-up left behind: the messages and which shared datasets are open.
QStringList outcome(frmdata &data, const PromptLog &log)
{
    // Messages come first, then one "<name> open|closed" entry per shared dataset. Comparing two
    // such lists checks the prompts and which datasets opened in one step.
    QStringList seen = log.texts();
    for (const SharedRead &r : kSharedReads)
        seen << QString::fromUtf8(r.dataset) + (shared(data, r.dataset)->isOpen() ? QStringLiteral(" open") : QStringLiteral(" closed"));
    return seen;
}

// Every index of the expense tables with its columns, and what tells a made-again index apart
// (the file's schema version, the server's object identities), read on a connection of its own.
QStringList expenseIndexes(QString *identity)
{
    Connection c(QStringLiteral("indexes"));
    c.setConnectionString(QLatin1String(frmdata::ConnectionString));
    // The file dialect reads sqlite_master; a server reads pg_indexes and joins pg_class to get
    // each index's oid.
    const bool file = c.dialect() == db::Dialect::SQLite;
    Statement st(c.handle(), file ? QStringLiteral("select name, sql from sqlite_master where type='index' "
                                                   "and tbl_name like '%费用' order by name")
                                  : QStringLiteral("select i.indexname, i.indexdef, c.oid::text from pg_indexes i join pg_class c "
                                                   "on c.relname = i.indexname where i.tablename like '%费用' order by 1"));
    QStringList indexes;
    identity->clear();
    while (st.step()) {
        // Quotes are stripped and only the text from the last '(' is kept. Both dialects then give
        // "name (col, col, col)", the form the index test builds.
        const QString definition = st.columnText(1).remove(QLatin1Char('"'));
        indexes << st.columnText(0) + QLatin1Char(' ') + definition.mid(definition.lastIndexOf(QLatin1Char('(')));
        // On a server each oid goes into identity; an index made again gets a new oid, so identity
        // changes.
        if (!file)
            *identity += st.columnText(2) + QLatin1Char(' ');
    }
    // SQLite bumps schema_version on any schema change, so an unchanged value shows that nothing
    // was made again.
    if (file) {
        Statement version(c.handle(), QStringLiteral("pragma schema_version"));
        version.step();
        *identity = version.columnText(0);
    }
    return indexes;
}

using Loading = frmdata::Loading;
} // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    // The rows cover versions on both sides of each upgrade boundary, plus an empty text and a
    // text with a comma, which choose no statements.
    void versionChoosesTheUpgrade_data()
    {
        QTest::addColumn<QString>("fileVersion");
        QTest::addColumn<int>("planned");   // statements of the chosen set
        QTest::addColumn<int>("sent");      // sent against the delivered database before the first failure
        QTest::addColumn<QString>("first");
        QTest::newRow("5.9") << "5.9.0.0" << 21 << 1 << "alter table 车辆登记 add COLUMN  车身颜色 char(10)";
        QTest::newRow("6.0") << "6.0.0.0" << 21 << 1 << "alter table 车辆登记 add COLUMN  车身颜色 char(10)";
        QTest::newRow("6.1") << "6.1.0.0" << 15 << 2 << "alter table 驾驶人员 alter COLUMN  何年参加工作 datetime";
        QTest::newRow("6.2") << "6.2.0.0" << 1 << 1 << "create table cldt(编号 counter,rq datetime,cphm char(20),jsy char(10),lxfs char(50),sfd char(50),mdd char(50),czhw char(200),fcsj datetime,ddsj datetime,bz char(100),zt char(10),cllx char(50))";
        QTest::newRow("6.3") << "6.3.0.0" << 0 << 0 << "";
        QTest::newRow("delivered 6.7") << "6.7.0.4" << 0 << 0 << "";
        QTest::newRow("10.1.0.0") << "10.1.0.0" << 0 << 0 << "";
        QTest::newRow("empty") << "" << 0 << 0 << "";
        QTest::newRow("foreign separator") << "6,1.0.0" << 0 << 0 << "";
    }
    void versionChoosesTheUpgrade()
    {
        QFETCH(QString, fileVersion);
        QFETCH(int, planned);
        QFETCH(int, sent);
        QFETCH(QString, first);
        TestDatabase db;
        PromptLog log;
        // Checks the chosen plan on its own, apart from what frmdata actually sends.
        QCOMPARE(schemaupgrade::versionStatements(version::versionValue(fileVersion)).size(), planned);
        frmdata data(withVersion(fileVersion));
        QVERIFY(data.connected());
        // On a server the program sends no data-definition statement at all.
        if (TestDatabase::onServer())
            sent = 0;
        // The delivered database already has the upgraded schema, so only the statements in the
        // "sent" column go out.
        QCOMPARE(data.cmd.sent.size(), sent);
        if (sent)
            QCOMPARE(data.cmd.sent.first(), first);
        // Statements that fail against an already-upgraded schema must not be shown to the user.
        QVERIFY(log.shown.isEmpty());
        QVERIFY(data.qryfhTZ.isOpen());
    }

    // Brings a delivered database back to its legacy shape, so that every statement of the 5.9 set
    // succeeds.
    void setAOnALegacyDatabaseRunsWhole()
    {
        TestDatabase db;
        // A legacy database has no triggers on the trips' columns.
        if (TestDatabase::onServer())
            db.exec(QStringLiteral("drop trigger if exists 使用记录_月度合计 on 使用记录; drop trigger if exists 使用记录_当前里程 on 使用记录"));
        // Indexes on the trip columns are dropped before those columns, and the server triggers on
        // them before that, so that the column drops can succeed.
        db.exec(QStringLiteral("drop index 使用记录_车牌终止里程; drop index 使用记录_发车日期车牌终止里程; drop table cldt; alter table 车辆登记 drop column 车身颜色;"
                               "alter table 使用记录 drop column 截止日期; alter table 使用记录 drop column 驾驶员;"
                               "alter table 使用记录 drop column 起始里程; alter table 使用记录 drop column 终止里程;"
                               "alter table 使用记录 drop column 行驶公里;"));
        for (const char *c : {"民族", "籍贯", "学历", "户口", "婚否", "身份证", "血型", "性格", "档案号", "发证机关",
                              "从业资格证号", "从业资格证种类", "备注"})
            db.exec(QStringLiteral("alter table 驾驶人员 drop column %1").arg(QString::fromUtf8(c)));
        PromptLog log;
        frmdata data(withVersion(QStringLiteral("5.9.0.0")));
        QVERIFY(data.connected());
        if (TestDatabase::onServer()) {
            // The program issues no data-definition statement on a server: the trip log's
            // columns stay missing, and its reading says so.
            QCOMPARE(data.cmd.sent.size(), 0);
            QVERIFY(!data.qryCars.findField(QStringLiteral("车身颜色")));
            // What it lacks of the upgrade list is said first: the trip log's odometer index,
            // which went with its column, and the trips' trigger.
            QCOMPARE(log.texts().size(), 2);
            // The first prompt lists the missing upgrade items together; the field error for the
            // trip log comes as a separate, later prompt.
            QVERIFY2(log.texts().first().contains(QStringLiteral("使用记录_车牌终止里程"))
                         && log.texts().first().contains(QStringLiteral("触发器 使用记录_月度合计")),
                     qPrintable(log.texts().first()));
            QCOMPARE(log.texts().last(), QStringLiteral("qryUseregister: Field '截止日期' not found"));
            return;
        }
        QVERIFY(log.shown.isEmpty());
        // All 21 statements of the 5.9 set ran, one being the re-added 车身颜色 column; 民族 coming back
        // with width 10 shows the drivers' columns came back as well.
        QCOMPARE(data.cmd.sent.size(), 21);
        QVERIFY(data.qryCars.findField(QStringLiteral("车身颜色")));
        QCOMPARE(data.qrydrivers.fieldByName(QStringLiteral("民族")).width(), 10);
    }

    // A database made before the password table and the totals' indexes: a file gets every
    // step of the upgrade list at its first start and the next start makes nothing again; on a
    // server the desk makes nothing, says what is missing and that makedb --server adds it, and
    // goes on; after makedb the next start says nothing.
    void olderDatabaseGetsTheUpgradeListOnce()
    {
        TestDatabase db;
        // The totals' indexes come from the one table of the expense kinds.
        QCOMPARE(feeKinds().size(), 9);
        // Each expense table with its amount column; the delivered schema has an index
        // "<table>_车牌日期<amount>" on plate, date and amount.
        const struct { const char *table, *amount; } kinds[] = {
            {"维修费用", "合计"}, {"燃料费用", "金额"}, {"洗车费用", "合计金额"}, {"养路费用", "金额"},
            {"停车费用", "合计金额"}, {"保险费用", "金额"}, {"年审费用", "金额"}, {"路桥费用", "费用金额"},
            {"其它费用", "费用金额"}};
        QString identity;
        const QStringList delivered = expenseIndexes(&identity);
        QStringList dropped;
        for (const auto &k : kinds) {
            const QString index = QStringLiteral("%1_车牌日期%2 (车牌号码, 日期, %2)")
                                      .arg(QString::fromUtf8(k.table), QString::fromUtf8(k.amount));
            QVERIFY2(delivered.contains(index), qPrintable(index));
            // section(' ', 0, 0) takes the index name from the "name (columns)" text.
            db.exec(QStringLiteral("drop index ") + index.section(QLatin1Char(' '), 0, 0));
            // dropped collects the names in the form a server prompt lists them, with 索引 before an
            // index and 表 before a table.
            dropped << QStringLiteral("索引 ") + index.section(QLatin1Char(' '), 0, 0);
        }
        db.exec(QStringLiteral("drop table 用户口令"));
        dropped.prepend(QStringLiteral("表 用户口令"));
        // Confirms that all nine indexes are gone before start-up runs.
        QCOMPARE(expenseIndexes(&identity).size(), delivered.size() - 9);
        PromptLog log;
        {
            frmdata data;
            QVERIFY(data.connected());
            QVERIFY(data.qryfhTZ.isOpen());
            // The kept sums' triggers aside: they have a test of their own.
            std::vector<schemaupgrade::Step> missing = schemaupgrade::missing(data.adoConn.handle());
            std::erase_if(missing, [](const schemaupgrade::Step &s) { return s.kind == schemaupgrade::Step::Kind::Trigger; });
            // Nine indexes plus the password table make 10; a file makes them all during this
            // start, so none is missing.
            QCOMPARE(missing.size(), TestDatabase::onServer() ? 10u : 0u);
        }
        if (TestDatabase::onServer()) {
            QCOMPARE(log.shown.size(), 1);
            const QString text = log.shown[0].text;
            QVERIFY2(text.contains(QStringLiteral("makedb --server")), qPrintable(text));
            for (const QString &item : dropped)
                QVERIFY2(text.contains(item), qPrintable(item));
            QCOMPARE(expenseIndexes(&identity).size(), delivered.size() - 9);
            log.clear();
            Connection parse(QStringLiteral("parse"));
            parse.setConnectionString(QLatin1String(frmdata::ConnectionString));
            QStringList taken;
            // Runs the makedb server step with the schema file and the server settings; taken
            // receives what it made, and 10 of those must be tables or indexes.
            QVERIFY(!createServerDatabase(QStringLiteral(SCHEMA_FILE),
                                          Connection::readServerFile(QString::fromUtf8(Connection::ServerFile)),
                                          parse.password(), &taken));
            QCOMPARE(taken.filter(QRegularExpression(QStringLiteral("^(table|index) "))).size(), 10);
        }
        // Whatever path was taken, the indexes must now equal those of the delivered database.
        QCOMPARE(expenseIndexes(&identity), delivered);
        const QString afterFirst = identity;
        {
            frmdata data;
        }
        QCOMPARE(expenseIndexes(&identity), delivered);
        // The second start must not drop and make any index again: the schema version or the oids
        // stay the same.
        QCOMPARE(identity, afterFirst);
        QVERIFY(log.shown.isEmpty());
    }

    void noVersionRecord()
    {
        TestDatabase db;
        PromptLog log;
        // Without a version record an error is shown and no upgrade statement is sent, but the
        // connection still opens.
        frmdata data(std::nullopt);
        QCOMPARE(log.shown.size(), 1);
        QCOMPARE(log.shown[0].caption, QStringLiteral("错误"));
        QCOMPARE(log.shown[0].text, QStringLiteral("获取产品信息时遇到错误。\n若该错误影响产品使用，请联系产品服务人员。"));
        QVERIFY(data.cmd.sent.isEmpty());
        QVERIFY(data.connected());
    }

    void databaseThatCannotBeOpened_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("missing") << "missing";
        QTest::newRow("wrong password") << "password";
        QTest::newRow("locked") << "locked";
        QTest::newRow("no vehicle table") << "table";
    }
    void databaseThatCannotBeOpened()
    {
        QFETCH(QString, how);
        if (TestDatabase::onServer() && (how == QLatin1String("missing") || how == QLatin1String("locked")))
            QSKIP("the file plays no part on the server");
        // The "password" row makes a database with a password of its own; the other rows make it
        // with none.
        TestDatabase db(how == QLatin1String("password") ? QStringLiteral("secret") : QString());
        sqlite3 *locker = nullptr;
        if (how == QLatin1String("missing"))
            QFile::remove(db.path());
        if (how == QLatin1String("table"))
            db.exec(QStringLiteral("drop table 车辆登记"));
        if (how == QLatin1String("locked")) {
            // A second raw SQLite connection holds an exclusive lock for the whole of frmdata's
            // construction and is released only after it.
            sqlite3_open(db.path().toUtf8().constData(), &locker);
            QCOMPARE(sqlite3_exec(locker, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        PromptLog log;
        frmdata data;
        if (locker)
            sqlite3_close(locker);
        QVERIFY(!data.connected());
        QCOMPARE(log.shown.size(), 1);
        QCOMPARE(log.shown[0].text, kConnectionError);
        QCOMPARE(log.shown[0].caption, QStringLiteral("提示"));
        QCOMPARE(log.shown[0].icon, prompts::Icon::Error);
        QVERIFY(!data.qrydrivers.isOpen());
        if (how == QLatin1String("missing"))
            QVERIFY(!QFile::exists(db.path()));
    }

    void missingShipmentLedger()
    {
        TestDatabase db;
        db.exec(QStringLiteral("drop table 发货台帐"));
        PromptLog log;
        frmdata data;
        QVERIFY(data.connected());
        QCOMPARE(log.shown.size(), 1);
        QVERIFY(log.shown[0].text.contains(QStringLiteral("发货台帐")));
        // Every dataset read before the shipment ledger opens; the ledger is the last entry in
        // kSharedReads, so only it stays closed.
        for (Dataset *ds : {&data.qryCars, &data.qrydrivers, &data.qryfeefix, &data.qryfeeother, &data.qryUseregister,
                            &data.qryaccident})
            QVERIFY2(ds->isOpen(), qPrintable(ds->name()));
        QVERIFY(!data.qryfhTZ.isOpen());
    }

    void declaredFieldsOfTheTripLog()
    {
        {
            TestDatabase db;
            PromptLog log;
            frmdata data;
            // The trip log declares 13 fields. 行驶公里, though a column of the table, is not among
            // them.
            QCOMPARE(data.qryUseregister.fieldCount(), 13);
            QVERIFY(!data.qryUseregister.findField(QStringLiteral("行驶公里")));
            QVERIFY(data.qryUseregister.fieldByName(QStringLiteral("编号")).readOnly());
            QCOMPARE(data.qryUseregister.fieldByName(QStringLiteral("发车时间")).displayFormat(), QStringLiteral("hh:mm"));
            QCOMPARE(data.qryfhTZ.fieldCount(), 25);
            QCOMPARE(data.qryfhTZ.fieldByName(QStringLiteral("实结金额")).displayFormat(), QStringLiteral("0.00"));
        }
        {
            // A declared column of another kind: reported, it and the datasets after it stay closed.
            TestDatabase db;
            PromptLog log;
            {
                Connection c(QStringLiteral("alter"));
                c.setConnectionString(QLatin1String(frmdata::ConnectionString));
                // Changing the column's type is done on a separate connection, which is closed
                // again before start-up.
                c.execute(QStringLiteral("alter table 使用记录 alter column 截止日期 char(10)"));
            }
            frmdata data;
            QCOMPARE(log.shown.size(), 1);
            QVERIFY(log.shown[0].text.contains(QStringLiteral("截止日期")));
            QVERIFY(!data.qryUseregister.isOpen());
            QVERIFY(!data.qryaccident.isOpen());
            // qryfeeother comes before the trip log in kSharedReads, so it still opens;
            // qryaccident comes after it, so it stays closed.
            QVERIFY(data.qryfeeother.isOpen());
        }
    }

    void sharedDatasetsHoldTheRowsInSqlOrder_data()
    {
        QTest::addColumn<frmdata::Loading>("loading");
        QTest::newRow("at once") << Loading::Now;
        QTest::newRow("in the background") << Loading::Background;
    }
    void sharedDatasetsHoldTheRowsInSqlOrder()
    {
        QFETCH(frmdata::Loading, loading);
        TestDatabase db;
        // 3000 rows, even after the ninth-rowid deletions, stay above the 2000 that the comparison
        // asserts. A short list would hide ordering mistakes.
        fillWithEqualAndNullDates(db, 3000);
        PromptLog log;
        frmdata data(version::program(), nullptr, loading);
        QVERIFY(data.connected());
        // Waits for every background read to finish, so the checks below see complete datasets in
        // either mode.
        data.ensureAllLoaded();
        QVERIFY(!data.loading());
        QVERIFY(log.shown.isEmpty());
        for (const SharedRead &r : kSharedReads) {
            Dataset *ds = shared(data, r.dataset);
            QVERIFY2(ds->isOpen(), r.dataset);
            const QStringList expected = keysBySql(r);
            QVERIFY(expected.size() > 2000);
            QVERIFY2(keysHeld(*ds, r.key) == expected, r.dataset);
            // After loading, each dataset sits on its first record.
            QCOMPARE(ds->recNo(), 1);
        }
        // Read in the background, a row still goes back to its own table row.
        data.qryfeefix.moveTo(5);
        const QString key = data.qryfeefix.fieldByName(QStringLiteral("车牌号码")).asString();
        data.qryfeefix.edit();
        data.qryfeefix.fieldByName(QStringLiteral("备注")).setValue(QStringLiteral("改过"));
        data.qryfeefix.post();
        Dataset check(&data.adoConn, QStringLiteral("check"));
        check.setSql(QStringLiteral("select 备注 from 维修费用 where 车牌号码 = :p0"));
        check.setParam(QStringLiteral("p0"), key);
        check.open();
        QCOMPARE(check.field(0).asString(), QStringLiteral("改过"));
    }

    // Statements the delivered schema cannot give: a date held as text is ordered as SQL
    // orders it (after every number), not by the date it reads as.
    void textInADateColumnKeepsTheSqlOrder()
    {
        if (TestDatabase::onServer())
            QSKIP("a date column on the server holds numbers only");
        TestDatabase db;
        // Values stored as number, text, null, integer, real and a small integer. SQLite sorts
        // null first, then numbers by value, then text, so '2009-07-04' comes last.
        db.exec(QStringLiteral("create table t (k text, d datetime);"
                               "insert into t values ('a', 40002), ('b', '2009-07-04'), ('c', null), ('d', 40001),"
                               "('e', 40001.0), ('f', 1);"));
        Connection c(QStringLiteral("t"));
        c.setConnectionString(QLatin1String(frmdata::ConnectionString));
        Dataset ds(&c, QStringLiteral("t"));
        ds.setSql(QStringLiteral("select * from t order by d"));
        ds.open();
        // Traced: c (null), f (1), d and e (40001 and 40001.0, equal values, kept in stored
        // order), a (40002), b (text).
        QCOMPARE(keysHeld(ds, "k"), QStringList({"c", "f", "d", "e", "a", "b"}));
    }

    void failuresAtStartAreTheSameInTheBackground_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("connected");
        // On a server start-up sends no statements; it first reports the missing index, so two
        // prompts are shown.
        QTest::addColumn<bool>("lacksAnIndex"); // of the upgrade list: a server desk says so first
        QTest::newRow("vehicle table missing") << "drop table 车辆登记" << false << false;
        QTest::newRow("fuel table missing") << "drop table 燃料费用" << true << true;
        // The server keeps a trigger on the column; a database without the column has none.
        const QString trigger = TestDatabase::onServer() ? QStringLiteral("drop trigger if exists 年审费用_月度合计 on 年审费用; ") : QString();
        // The column's indexes must go before the column itself can be dropped.
        QTest::newRow("ordering column missing") << trigger + QStringLiteral("drop index 年审费用_车牌日期; drop index 年审费用_车牌日期金额; drop index 年审费用_日期; alter table 年审费用 drop column 日期") << true << true;
        QTest::newRow("declared column missing") << "alter table 使用记录 drop column 事由" << true << false;
        QTest::newRow("shipment ledger missing") << "drop table 发货台帐" << true << false;
    }
    void failuresAtStartAreTheSameInTheBackground()
    {
        QFETCH(QString, damage);
        QFETCH(bool, connected);
        QFETCH(bool, lacksAnIndex);
        TestDatabase db;
        fillWithEqualAndNullDates(db, 50);
        db.exec(damage);
        const int shown = TestDatabase::onServer() && lacksAnIndex ? 2 : 1;
        QStringList expected;
        {
            PromptLog log;
            frmdata data;
            QCOMPARE(data.connected(), connected);
            QCOMPARE(log.shown.size(), shown);
            expected = outcome(data, log);
        }
        PromptLog log;
        frmdata data(version::program(), nullptr, Loading::Background);
        QCOMPARE(data.connected(), connected);
        // Shown before the constructor returns, before any window is made.
        QCOMPARE(log.texts(), expected.mid(0, shown));
        data.ensureAllLoaded();
        QCOMPARE(outcome(data, log), expected);
    }

    // A failure while the rows are read is shown once, with the engine's message; that
    // dataset and those after it stay closed, as when start-up reads them at once.
    void failureWhileReadingIsShownOnce()
    {
        TestDatabase db;
        fillWithEqualAndNullDates(db, 50);
        PromptLog log;
        // Drops the table just as the loader reaches qryfeeroading, so the failure happens during
        // the read rather than at the schema check.
        frmdata::setLoadGate([&db](const QString &dataset) {
            if (dataset == QLatin1String("qryfeeroading"))
                db.exec(QStringLiteral("drop table 路桥费用"));
        });
        frmdata data(version::program(), nullptr, Loading::Background);
        // Asks for a dataset after the failing one before the read is finished; it must end closed
        // without a second prompt.
        data.ensureLoaded(data.qryfeeother);
        data.ensureAllLoaded();
        frmdata::setLoadGate({});
        QCOMPARE(log.shown.size(), 1);
        QVERIFY2(log.shown[0].text.contains(QStringLiteral("路桥费用")), qPrintable(log.shown[0].text));
        QVERIFY(data.qryfeecheck.isOpen());
        // The failing dataset and every later one are closed and no longer pending.
        for (Dataset *ds : {&data.qryfeeroading, &data.qryfeeother, &data.qryUseregister, &data.qryaccident, &data.qryfhTZ})
            QVERIFY2(!ds->isOpen() && !ds->loadPending(), qPrintable(ds->name()));
        // Opening it again is an ordinary failing open.
        QVERIFY_THROWS_EXCEPTION(DbError, data.qryfeeroading.open());
        QCOMPARE(log.shown.size(), 1);
    }

    // Whatever touches a dataset still being read waits for all of its rows.
    void actingOnADatasetStillBeingReadWaits_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("last") << "last";
        QTest::newRow("open") << "open";
        QTest::newRow("append") << "append";
        QTest::newRow("sort") << "sort";
    }
    void actingOnADatasetStillBeingReadWaits()
    {
        QFETCH(QString, action);
        TestDatabase db;
        fillWithEqualAndNullDates(db, 3000);
        // kSharedReads[3] is qryfeefuel, the dataset held back by the gate.
        const int rows = keysBySql(kSharedReads[3]).size();
        PromptLog log;
        std::atomic<bool> held{true};
        // Keeps the loader waiting at qryfeefuel until the other thread clears held, 200 ms later.
        // The action below therefore starts while the dataset is still unread.
        frmdata::setLoadGate([&held](const QString &dataset) {
            while (dataset == QLatin1String("qryfeefuel") && held)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        frmdata data(version::program(), nullptr, Loading::Background);
        std::thread release([&held] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            held = false;
        });
        QVERIFY(data.loading());
        QVERIFY(!data.qryfeefuel.isOpen());
        Dataset &ds = data.qryfeefuel;
        if (action == QLatin1String("last"))
            ds.last();
        else if (action == QLatin1String("open"))
            ds.open();
        else if (action == QLatin1String("append"))
            ds.append();
        else
            ds.sort(QStringLiteral("车牌号码"));
        release.join();
        frmdata::setLoadGate({});
        // Each action must see every row; append adds one on top.
        QCOMPARE(ds.recordCount(), rows + (action == QLatin1String("append") ? 1 : 0));
        if (action == QLatin1String("last"))
            QCOMPARE(ds.recNo(), rows);
        QVERIFY(log.shown.isEmpty());
    }

    // Ending the program while the rows are read: no hang, no crash, nothing reported.
    void endingDuringTheReadingEndsCleanly_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::newRow("before the reading starts") << "qrydrivers";
        QTest::newRow("in the middle of a table") << "qryfeewash";
    }
    void endingDuringTheReadingEndsCleanly()
    {
        QFETCH(QString, stage);
        TestDatabase db;
        // 20000 rows make the read last long enough for the program to end in the middle of a
        // table.
        fillWithEqualAndNullDates(db, 20000);
        PromptLog log;
        std::atomic<bool> reached{false};
        frmdata::setLoadGate([&](const QString &dataset) {
            if (dataset == stage)
                reached = true;
        });
        {
            frmdata data(version::program(), nullptr, Loading::Background);
            // Waits until the loader has reached the chosen dataset before frmdata is destroyed
            // while still loading.
            QTRY_VERIFY(reached);
            QVERIFY(data.loading());
        }
        frmdata::setLoadGate({});
        QVERIFY(log.shown.isEmpty());
        // The file is left as it was and opens again.
        frmdata again;
        // kSharedReads[4] is qryfeewash. A fresh start reads it whole, matching what SQL counts.
        QCOMPARE(again.qryfeewash.recordCount(), keysBySql(kSharedReads[4]).size());
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
