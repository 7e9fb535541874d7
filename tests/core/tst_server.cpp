// The program on a PostgreSQL server beside the file: same rows, same figures, the
// start-up refusals, two seats on one row, and copying a file onto the server.
// Skipped unless the run started a private server (tools/pgserver.sh).
#include "backupfrm.h"
#include "connection.h"
#include "datamodule.h"
#include "dataset.h"
#include "dberror.h"
#include "pgbackend.h"
#include "restorefrm.h"
#include "testsupport.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QtTest>

namespace {

const QString kConnectionError = QStringLiteral("数据库连接错误,程序终止");

// Replaces the settings file named by Connection::ServerFile with the text, UTF-8 encoded.
// WriteOnly truncates anything written before, so each case starts from only what it writes here.
// The file closes when `file` leaves scope.
void writeConf(const QString &text)
{
    QFile file(QString::fromUtf8(Connection::ServerFile));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

} // namespace

// init skips each test when no private server is available. The comparing tests build the same
// data twice, once on a file connection and once on a server connection, and treat the file's
// answer as the expected one.
class ServerTest : public QObject {
    Q_OBJECT

    // The same rows, entered through a dataset, on whichever back end the connection has.
    static void addFixture(Connection &conn)
    {
        // Opening the whole table gives the dataset its columns, so append, fieldByName and post
        // insert the same way on either back end.
        Dataset ds(&conn, QStringLiteral("fixture"));
        ds.setSql(QStringLiteral("select * from 维修费用"));
        ds.open();
        // Notes with what the server's row stream must escape, and text that looks like its null.
        const struct {
            // Six rows. Plate 京A1 appears twice. 京a2 is lower case, for the case tests. Two dates
            // are invalid and are stored as null. 京A5 has a null note, unlike 京B4's empty one.
            const char *plate;
            QDate date;
            double amount;
            const char *note;
        } rows[] = {
            {"京A1", QDate(2024, 1, 5), 10.5, "换\t机油\n二行"}, {"京a2", QDate(), 3, "\\N"},
            {"京A3", QDate(2024, 1, 5), 1, "C:\\路径\\"},     {"京B4", QDate(2023, 12, 31), 7.25, ""},
            {"京A5", QDate(), 2, nullptr},                       {"京A1", QDate(2024, 2, 1), 0.1, "\r\b\f\v末"},
        };
        // Rows are appended and posted one at a time, in array order. Later checks that take notes
        // by position depend on this order.
        for (const auto &row : rows) {
            ds.append();
            ds.fieldByName(QStringLiteral("车牌号码")).setValue(QString::fromUtf8(row.plate));
            // An invalid QDate becomes a null QVariant, so the column is null rather than holding
            // some date.
            ds.fieldByName(QStringLiteral("日期")).setValue(row.date.isValid() ? QVariant(row.date) : QVariant());
            ds.fieldByName(QStringLiteral("金额1")).setValue(row.amount);
            ds.fieldByName(QStringLiteral("备注")).setValue(row.note ? QVariant(QString::fromUtf8(row.note)) : QVariant());
            ds.post();
        }
    }

    // Binds each named parameter, opens the query and returns its rows as strings built by rowsOf.
    // Later checks show that format as "column=value".
    static QStringList query(Connection &conn, const QString &sql, const QVariantMap &params)
    {
        Dataset ds(&conn, QStringLiteral("q"));
        ds.setSql(sql);
        // Parameters are bound before open. QVariantMap iterates in key order, so p0 is set before
        // p1.
        for (auto it = params.begin(); it != params.end(); ++it)
            ds.setParam(it.key(), it.value());
        ds.open();
        return rowsOf(ds);
    }

private slots:
    // Runs before every test function and every data row, so no test touches a server that isn't
    // there.
    void init()
    {
        if (!ServerDatabase::available())
            QSKIP("no private PostgreSQL server in this run (tools/pgserver.sh starts one)");
    }

    // Each row is a query plus its parameters, chosen where two back ends could disagree: where
    // nulls sort in either direction, case in like, date arithmetic, distinct and grouping.
    void sameRowsOnBothBackEnds_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantMap>("params");
        QTest::newRow("equal and null dates, ascending") << "select * from 维修费用 order by 日期" << QVariantMap();
        QTest::newRow("equal and null dates, descending") << "select * from 维修费用 order by 日期 desc" << QVariantMap();
        QTest::newRow("table order") << "select * from 维修费用" << QVariantMap();
        // Ignoring case, 京a% matches 京A1 twice, 京a2, 京A3 and 京A5, which is five rows. 京B4 is left
        // out.
        QTest::newRow("like ignores case")
            << "select * from 维修费用 where 车牌号码 like :p0 order by 日期" << QVariantMap{{u"p0"_qs, u"京a%"_qs}};
        // Both ends are inclusive. The two 2024-01-05 rows (京A1, 京A3) fall inside. 2023-12-31 and
        // 2024-02-01 fall outside, and null dates never match.
        QTest::newRow("period by parameters")
            << "select * from 维修费用 where 日期 between :p0 and :p1 order by 日期"
            << QVariantMap{{u"p0"_qs, QDate(2024, 1, 1)}, {u"p1"_qs, QDate(2024, 1, 31)}};
        QTest::newRow("days since, with date()")
            << "select 车牌号码, date()-日期 as 天数 from 维修费用 where 日期 is not null order by 车牌号码, 日期"
            << QVariantMap();
        // The name is looked up as 'Kdr' but was inserted as 'kDR'. The file must find it for the
        // expected list to be non-empty, and the server must find it too.
        QTest::newRow("user names ignore case")
            << "select 操作密码 from 工作人员 where 职员姓名=:p1" << QVariantMap{{u"p1"_qs, u"Kdr"_qs}};
        QTest::newRow("distinct plates") << "select distinct 车牌号码 from 维修费用" << QVariantMap();
        QTest::newRow("sums per plate")
            << "select 车牌号码, sum(金额1) as 合计, count(*) as 次数 from 维修费用 group by 车牌号码 order by 车牌号码"
            << QVariantMap();
    }
    // Both connections get the same fixture and staff row. The file result must be non-empty, so a
    // query returning nothing on both sides cannot pass.
    void sameRowsOnBothBackEnds()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantMap, params);
        TestDatabase file;
        Connection onFile(QStringLiteral("file"));
        useDatabase(onFile, QString());
        addFixture(onFile);
        onFile.execute(QStringLiteral("insert into 工作人员 (职员姓名, 操作密码) values ('kDR', '1')"));

        ServerDatabase server;
        Connection onServer(QStringLiteral("server"));
        useDatabase(onServer, server.uri());
        addFixture(onServer);
        onServer.execute(QStringLiteral("insert into 工作人员 (职员姓名, 操作密码) values ('kDR', '1')"));
        // Confirms the second connection really took the server path; otherwise the comparison
        // would set the file against itself.
        QCOMPARE(onServer.dialect(), db::Dialect::PostgreSQL);

        const QStringList expected = query(onFile, sql, params);
        QVERIFY(!expected.isEmpty());
        QCOMPARE(query(onServer, sql, params), expected);
        // Null and empty notes stay apart, and every note reads back exactly as written.
        const QString notes = QStringLiteral("select 备注 from 维修费用");
        // Reads column 0 raw. A null renders as "<null>" and an empty value as an empty string, so
        // the two stay distinct in the list.
        auto notesOf = [&](Connection &conn) {
            Dataset ds(&conn, QStringLiteral("notes"));
            ds.setSql(notes);
            ds.open();
            QStringList out;
            for (ds.first(); !ds.eof(); ds.next())
                out << (ds.field(0).value().isNull() ? QStringLiteral("<null>") : ds.field(0).value().toString());
            return out;
        };
        // Adds to each side a row whose note is the empty string and whose other columns are left
        // unset.
        for (Connection *c : {&onFile, &onServer})
            c->execute(QStringLiteral("insert into 维修费用 (车牌号码, 备注) values ('京Z9', '')"));
        QCOMPARE(notesOf(onServer), notesOf(onFile));
        // mid(4) skips the first four notes in table order. What remains is 京A5's null, the
        // control characters of the second 京A1 row, and the new 京Z9 empty note.
        QCOMPARE(notesOf(onServer).mid(4), QStringList({QStringLiteral("<null>"), QStringLiteral("\r\b\f\v末"), QString()}));
    }

    // Only the settings file names the database. Start-up must reach the server without any
    // prompt, open its queries on server data, and leave no file database behind.
    void startUpOnTheServer()
    {
        TestDatabase folder;
        ServerDatabase server;
        QFile::remove(folder.path()); // the file is not needed when the server is named
        // A trailing line end after the URI must still be accepted.
        writeConf(server.uri() + QLatin1Char('\n'));
        // The row is written through the server helper, not the program. qryCars can only show 京C7
        // if it reads the server.
        server.exec(QStringLiteral("insert into 车辆登记 (车牌号码) values ('京C7')"));
        PromptLog log;
        frmdata data;
        QVERIFY(data.connected());
        QCOMPARE(log.shown.size(), 0);
        QCOMPARE(data.qryCars.recordCount(), 1);
        QCOMPARE(data.qryCars.fieldByName(QStringLiteral("车牌号码")).asString(), QStringLiteral("京C7"));
        QVERIFY(data.qryfhTZ.isOpen());
        QVERIFY(!QFile::exists(folder.path()));
    }

    // A write-back finds its row through an index on the row identity, in every table,
    // also in one a window creates later.
    void everyTableIndexesItsRowIdentity()
    {
        // A table is created after connecting, the way a window would. The catalog query then
        // lists every public table that lacks a single-column unique index whose column is rowid,
        // and that list must be empty.
        ServerDatabase server;
        Connection conn(QStringLiteral("server"));
        useDatabase(conn, server.uri());
        // Uses the column types counter and datetime. The statement must succeed on the server,
        // and the new table must get its rowid index too.
        conn.execute(QStringLiteral("create table cldt2(编号 counter,rq datetime,cphm char(20))"));
        // indkey[0] is the index's first column. indnatts = 1 limits the match to indexes on that
        // one column alone.
        Statement st(conn.handle(), QStringLiteral(
            "select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace "
            "where c.relkind = 'r' and n.nspname = 'public' and not exists (select 1 from pg_index i "
            "join pg_attribute a on a.attrelid = i.indrelid and a.attnum = i.indkey[0] "
            "where i.indrelid = c.oid and i.indisunique and i.indnatts = 1 and a.attname = 'rowid')"));
        QStringList unindexed;
        while (st.step())
            unindexed << st.columnText(0);
        QCOMPARE(unindexed, QStringList());
        Statement tables(conn.handle(), QStringLiteral("select count(*) from pg_tables where schemaname = 'public'"));
        QVERIFY(tables.step());
        // Guards against an empty result that comes from seeing no tables. The count must exceed
        // the required tables, which it does once cldt2 is included.
        QVERIFY(tables.columnInt64(0) > Connection::requiredTables().size()); // the query saw them all
    }

    // Each row names one way the settings or the server can be wrong. Start-up must be refused for
    // every one.
    void badSettingsEndStartUp_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("password in the file") << "password";
        QTest::newRow("unreachable host") << "unreachable";
        QTest::newRow("wrong server password") << "wrong password";
        QTest::newRow("no server password anywhere") << "no password";
        QTest::newRow("database without the program's tables") << "empty";
        QTest::newRow("wrong database password") << "other program";
    }
    // Each case must end start-up with exactly one prompt and no open query. It must create
    // nothing on the bare database and leave the file database byte for byte as it was.
    void badSettingsEndStartUp()
    {
        QFETCH(QString, how);
        TestDatabase folder;
        // The file's bytes are taken before start-up, so they can be compared at the end.
        const QByteArray fileBefore = [&] { QFile f(folder.path()); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        ServerDatabase server;
        // The process id keeps the name apart from other runs. The database is created through the
        // maintenance connection and dropped at the end.
        const QString bare = QStringLiteral("vz_bare_%1").arg(QCoreApplication::applicationPid());
        const auto maintenance = db::openPostgres(ServerDatabase::maintenance());
        Statement(maintenance.get(), QStringLiteral("create database ") + bare).step();
        QTemporaryFile pgpass;
        // "garbage" is no URI. "password" puts a password in the URI's user part, which relies on
        // server.uri() containing "vizuvu@". "unreachable" points the socket folder at a path that
        // does not exist. "empty" names the bare database, which holds no tables of the program.
        if (how == QLatin1String("garbage"))
            writeConf(QStringLiteral("\x01 not a uri at all"));
        else if (how == QLatin1String("password"))
            writeConf(server.uri().replace(QStringLiteral("vizuvu@"), QStringLiteral("vizuvu:kdr@")));
        else if (how == QLatin1String("unreachable"))
            writeConf(QStringLiteral("postgresql://vizuvu@/x?host=/nonexistent-folder"));
        else if (how == QLatin1String("wrong password")) {
            // libpq reads the password file that PGPASSFILE names, and ignores it unless only its
            // owner may read it, hence the permissions. The one line gives user seat a password
            // the server does not accept.
            QVERIFY(pgpass.open());
            pgpass.write("*:*:*:seat:not-the-secret\n");
            pgpass.close();
            pgpass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            qputenv("PGPASSFILE", pgpass.fileName().toUtf8());
            writeConf(ServerDatabase::uriFor(QStringLiteral("seat"), server.uri().section(QLatin1Char('/'), 3).section(QLatin1Char('?'), 0, 0)));
        } else if (how == QLatin1String("no password")) {
            // A password file that does not exist, with no password in the URI, leaves the seat
            // user with no password at all.
            qputenv("PGPASSFILE", QByteArray("/nonexistent-folder/pgpass"));
            writeConf(ServerDatabase::uriFor(QStringLiteral("seat"), server.uri().section(QLatin1Char('/'), 3).section(QLatin1Char('?'), 0, 0)));
        } else if (how == QLatin1String("empty"))
            writeConf(ServerDatabase::uriFor(QStringLiteral("vizuvu"), bare));
        else if (how == QLatin1String("other program")) {
            // Overwrites the hash in the security table, so the database's record is one the
            // program does not accept.
            server.exec(QStringLiteral("update \"数据库安全\" set hash = decode('00', 'hex')"));
            writeConf(server.uri());
        }
        {
            // The block destroys the log and frmdata before the checks below run and before
            // PGPASSFILE is unset.
            PromptLog log;
            frmdata data;
            QVERIFY(!data.connected());
            QCOMPARE(log.shown.size(), 1);
            QCOMPARE(log.shown[0].text, kConnectionError);
            QVERIFY(!data.qrydrivers.isOpen());
        }
        // Later tests must not inherit the password file this case chose.
        qunsetenv("PGPASSFILE");
        // Nothing was created on the bare database, nor changed in the file.
        const auto bareDb = db::openPostgres(ServerDatabase::uriFor(QStringLiteral("vizuvu"), bare));
        Statement tables(bareDb.get(), QStringLiteral("select count(*) from pg_tables where schemaname = 'public'"));
        QVERIFY(tables.step());
        QCOMPARE(tables.columnInt64(0), 0);
        QFile f(folder.path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), fileBefore);
        // with (force) ends any session still open on the bare database, so the drop is not
        // blocked.
        Statement(maintenance.get(), QStringLiteral("drop database %1 with (force)").arg(bare)).step();
    }

    // Two connections on the same server, each with its own dataset copy of the three rows. Stale
    // write-backs must be refused, and current ones must be written.
    void twoSeats()
    {
        ServerDatabase server;
        server.exec(QStringLiteral("insert into 维修费用 (车牌号码, 金额1) values ('京D1', 1), ('京D2', 2), ('京D3', 3)"));
        Connection first(QStringLiteral("first")), second(QStringLiteral("second"));
        for (Connection *c : {&first, &second}) {
            useDatabase(*c, server.uri());
        }
        Dataset a(&first, QStringLiteral("a")), b(&second, QStringLiteral("b"));
        for (Dataset *ds : {&a, &b}) {
            ds->setSql(QStringLiteral("select * from 维修费用"));
            ds->open();
        }
        // The exact text every refused stale write-back must carry.
        const QString notLocated =
            QStringLiteral("Row cannot be located for updating. Some values may have been changed since it was last read.");
        DbError::Kind kind = DbError::Kind::Other;
        // Runs the write and returns the DbError message, storing its kind. When nothing is thrown
        // it returns an empty string and leaves kind as it was.
        auto refused = [&kind](const std::function<void()> &write) {
            try {
                write();
            } catch (const DbError &e) {
                kind = e.kind();
                return e.message();
            }
            return QString();
        };
        // Reads the table directly through first's handle, in rowid order, as "plate=amount", so
        // it shows what the server holds rather than either copy.
        auto amounts = [&] {
            QStringList out;
            Statement st(first.handle(), QStringLiteral("select 车牌号码, 金额1 from 维修费用 order by rowid"));
            while (st.step())
                out << st.columnText(0) + QLatin1Char('=') + QString::number(st.columnDouble(1));
            return out;
        };
        // A row the other seat deleted cannot be written back; the copy lets it go.
        a.first();
        // a deletes 京D1 while b still holds it. b's post is refused, and b drops that row, going
        // from 3 rows to 2.
        a.remove();
        b.first();
        b.edit();
        b.fieldByName(QStringLiteral("金额1")).setValue(9);
        QCOMPARE(refused([&] { b.post(); }), notLocated);
        QCOMPARE(kind, DbError::Kind::Conflict);
        QCOMPARE(b.recordCount(), 2);
        // A row the other seat changed can be neither changed nor deleted from a stale copy;
        // after a refusal the stale copy is let go, never bound to what stands now.
        a.first();
        // a sets 京D2 to 8. b still reads 2, so b's post is refused. b returns to Browse and drops
        // the row, leaving one row, 京D3, current.
        a.edit();
        a.fieldByName(QStringLiteral("金额1")).setValue(8);
        a.post();
        b.first();
        b.edit();
        b.fieldByName(QStringLiteral("金额1")).setValue(9);
        QCOMPARE(refused([&] { b.post(); }), notLocated);
        QCOMPARE(b.state(), Dataset::State::Browse);
        QCOMPARE(b.recordCount(), 1);
        QCOMPARE(b.fieldByName(QStringLiteral("车牌号码")).asString(), QStringLiteral("京D3"));
        // After refresh, b's first row is 京D2 again, holding a's 8.
        b.refresh();
        b.first();
        QCOMPARE(b.fieldByName(QStringLiteral("金额1")).asFloat(), 8.0);
        // a changes the row to 4, so b's copy, reading 8, is stale and its remove is refused. a
        // then restores 8, and amounts shows the refused remove deleted nothing.
        a.edit();
        a.fieldByName(QStringLiteral("金额1")).setValue(4);
        a.post();
        QCOMPARE(refused([&] { b.remove(); }), notLocated);
        a.edit();
        a.fieldByName(QStringLiteral("金额1")).setValue(8);
        a.post();
        QCOMPARE(amounts(), QStringList({"京D2=8", "京D3=3"}));
        // A current row is written.
        b.last();
        // 京D3 is unchanged since b last read it, so this write is taken.
        b.edit();
        b.fieldByName(QStringLiteral("金额1")).setValue(5);
        b.post();
        QCOMPARE(amounts(), QStringList({"京D2=8", "京D3=5"}));

        // A row held by another seat's open transaction: the wait ends, and says so.
        const auto holder = db::openPostgres(server.uri());
        // holder opens a transaction and updates 京D3 without committing, so it keeps the row's
        // lock.
        Statement(holder.get(), QStringLiteral("begin")).step();
        Statement(holder.get(), QStringLiteral("update 维修费用 set 金额1 = 6 where 车牌号码 = '京D3'")).step();
        b.edit();
        b.fieldByName(QStringLiteral("金额1")).setValue(7);
        QElapsedTimer waited;
        waited.start();
        // The post must fail as Locked within 30 seconds rather than wait for holder. b stays in
        // Edit, so the same edit can be posted again.
        const QString message = refused([&] { b.post(); });
        QVERIFY2(message.contains(QStringLiteral("locked")), qPrintable(message));
        QCOMPARE(kind, DbError::Kind::Locked);
        QVERIFY(waited.elapsed() < 30000);
        QCOMPARE(b.state(), Dataset::State::Edit);
        Statement(holder.get(), QStringLiteral("commit")).step();
        // Once the other seat is done, its change stands: this seat's copy is stale.
        QCOMPARE(refused([&] { b.post(); }), notLocated);
        // holder's 6 committed, so b's retry is refused as stale, and the table shows 6, not 7.
        QCOMPARE(amounts(), QStringList({"京D2=8", "京D3=6"}));
        b.refresh();
        b.last();
        b.edit();
        b.fieldByName(QStringLiteral("金额1")).setValue(7);
        b.post();
        QCOMPARE(amounts(), QStringList({"京D2=8", "京D3=7"}));
    }

    // Backup and restore copy a file; on the server they refuse and change nothing there
    // (the server's own tools back it up).
    void backupAndRestoreRefuseTheServer()
    {
        // A backup of the file database is made first. It is what restore is later pointed at.
        TestDatabase folder;
        const QString backup = folder.folder() + QStringLiteral("/old.cars");
        {
            Connection file(QStringLiteral("file"));
            useDatabase(file, QString());
            file.backupTo(backup);
        }
        ServerDatabase server;
        server.exec(QStringLiteral("insert into 车辆登记 (车牌号码) values ('京C7')"));
        Connection conn(QStringLiteral("server"));
        useDatabase(conn, server.uri());
        PromptLog log;
        {
            backupfrm w(conn);
            w.show();
            // Types the target path and presses start. The window closes when the block ends.
            QTest::keyClicks(w.pathEdit, folder.folder() + QStringLiteral("/new.cars"));
            QTest::mouseClick(w.startButton, Qt::LeftButton);
        }
        // Backup on the server must not write any file.
        QVERIFY(!QFile::exists(folder.folder() + QStringLiteral("/new.cars")));
        {
            // log.files supplies the chosen file, as the pathEdit check confirms. The restore runs
            // as an administrator.
            restorefrm w(conn, LoginUser{QStringLiteral("管理员"), true});
            w.show();
            log.files << backup;
            QTest::mouseClick(w.browseButton, Qt::LeftButton);
            QCOMPARE(w.pathEdit->text(), backup);
            QTest::mouseClick(w.startButton, Qt::LeftButton);
        }
        // Three prompts: the backup failure, the overwrite question, and the restore failure.
        QCOMPARE(log.texts().size(), 3);
        QVERIFY2(log.texts()[0].startsWith(QStringLiteral("备份失败！\n")), qPrintable(log.texts()[0]));
        QCOMPARE(log.texts().mid(1), QStringList({"恢复数据将导致现在的数据文件被覆盖，你确认吗？", "恢复失败！"}));
        Dataset cars(&conn, QStringLiteral("cars"));
        cars.setSql(QStringLiteral("select 车牌号码 from 车辆登记"));
        cars.open();
        // The server keeps only its own 京C7 row, so the refused restore changed nothing.
        QCOMPARE(rowsOf(cars), QStringList{QStringLiteral("车牌号码=京C7")});
    }

    void copyAFileOntoTheServer_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("every row") << false;
        QTest::newRow("a row the server refuses") << true;
    }
    // Builds a file database and runs copydb from the file to the server. With refused set, a
    // check constraint rejects the 300 fuel row, so the run must exit 1 and leave the copied
    // tables empty on the server.
    void copyAFileOntoTheServer()
    {
        QFETCH(bool, refused);
        TestDatabase file;
        {
            Connection conn(QStringLiteral("file"));
            useDatabase(conn, QString());
            addFixture(conn);
            // The tyre number carries a tab and a backslash. The attachment below carries bytes
            // that include zeros, so its QByteArray is given an explicit length of 9.
            conn.execute(QStringLiteral("insert into 燃料费用 (车牌号码, 日期, 金额) values ('京E1', 45000.5, 300)"));
            conn.execute(QStringLiteral("insert into ltdj (车牌号码, 轮胎编号) values ('京E1', 'T-1\tx\\y')"));
            // A paper's bytes: zeros, backslashes, line ends and bytes no text encoding keeps.
            conn.execute(QStringLiteral("insert into 附件内容 (附件编号, 内容) values (1, :bytes)"),
                         {{QStringLiteral("bytes"), QByteArray("\0\\\t\n\r\xff\xfe x", 9)}});
        }
        ServerDatabase server;
        // A check of 金额 < 100 rejects the fuel row with amount 300.
        if (refused)
            server.exec(QStringLiteral("alter table 燃料费用 add check (金额 < 100)"));
        QProcess copy;
        copy.start(QCoreApplication::applicationDirPath() + QStringLiteral("/copydb"), {file.path(), server.uri()});
        // Waits up to 60 seconds for the separate copy process.
        QVERIFY(copy.waitForFinished(60000));
        QCOMPARE(copy.exitCode(), refused ? 1 : 0);

        const QStringList tables = {QStringLiteral("维修费用"), QStringLiteral("燃料费用"), QStringLiteral("ltdj"),
                                    QStringLiteral("工作人员")};
        Connection onFile(QStringLiteral("file")), onServer(QStringLiteral("server"));
        useDatabase(onFile, QString());
        useDatabase(onServer, server.uri());
        for (const QString &table : tables) {
            const QString sql = QStringLiteral("select * from ") + table;
            if (!refused) {
                QCOMPARE(query(onServer, sql, {}), query(onFile, sql, {}));
            } else if (table == QStringLiteral("工作人员")) {
                // The staff table keeps only the administrator row makedb created; no row from the
                // file arrives.
                QCOMPARE(query(onServer, sql, {}).size(), 1); // the administrator row makedb made
            } else {
                // No table is left partly copied.
                QVERIFY2(query(onServer, sql, {}).isEmpty(), qPrintable(table));
            }
        }
        if (!refused) {
            Statement bytes(onServer.handle(), QStringLiteral("select 内容 from 附件内容"));
            QVERIFY(bytes.step());
            // The attachment must come back byte for byte, including the zero and the 0xff and
            // 0xfe bytes.
            QCOMPARE(bytes.columnBlob(0), QByteArray("\0\\\t\n\r\xff\xfe x", 9));
            // New rows go on after the copied auto-numbers.
            onServer.execute(QStringLiteral("insert into ltdj (车牌号码) values ('京E2')"));
            // The copied 京E1 row holds number 1, so the server's counter must hand the new row 2.
            QCOMPARE(query(onServer, QStringLiteral("select 编号 from ltdj where 车牌号码 = '京E2'"), {}),
                     QStringList{QStringLiteral("编号=2")});
        }
    }

    // A generated office's database onto the server: every table holds the same rows,
    // value for value, in the same order.
    void copyASampleOffice()
    {
        // The file is removed so generateOffice writes a fresh database. An empty string from it
        // means success.
        TestDatabase folder;
        QFile::remove(folder.path());
        QCOMPARE(generateOffice(folder.path()), QString());
        ServerDatabase server;
        QProcess copy;
        copy.start(QCoreApplication::applicationDirPath() + QStringLiteral("/copydb"), {folder.path(), server.uri()});
        QVERIFY(copy.waitForFinished(120000));
        // copydb's error output is shown if it fails.
        QVERIFY2(copy.exitCode() == 0, copy.readAllStandardError().constData());

        Connection onFile(QStringLiteral("file")), onServer(QStringLiteral("server"));
        useDatabase(onFile, QString());
        useDatabase(onServer, server.uri());
        qint64 total = 0;
        // The security table is skipped. Every other required table is compared by digest and row
        // count.
        for (const QString &table : Connection::requiredTables()) {
            if (table == QString::fromUtf8(Connection::SecurityTable))
                continue; // each database keeps its own password record
            qint64 fileRows = 0, serverRows = 0;
            const QByteArray fileDigest = tableDigest(onFile, table, &fileRows);
            QCOMPARE(tableDigest(onServer, table, &serverRows), fileDigest);
            QCOMPARE(serverRows, fileRows);
            total += fileRows;
        }
        // The sample must be large enough for the comparison to count: more than 10000 rows in
        // all.
        QVERIFY(total > 10000);
    }
};

// Generates main, which runs every private slot. The moc include is needed because Q_OBJECT is
// declared in this .cpp.
QTEST_MAIN(ServerTest)
#include "tst_server.moc"
