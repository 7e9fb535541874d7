// The one upgrade list on the server: makedb --server adds what a database lacks and says
// so, and a desk with only the README's rights starts without issuing any data-definition
// statement (read from the server's statement log), saying what is missing.
// Skipped unless the run started a private server (tools/pgserver.sh).
#include "connection.h"
#include "datamodule.h"
#include "dberror.h"
#include "feekinds.h"
#include "pgbackend.h"
#include "schemaupgrade.h"
#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

// makedb --server on the database: its exit code and what it printed.
std::pair<int, QStringList> makedb(const QString &uri)
{
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/makedb"),
            {QStringLiteral("--server"), uri, QStringLiteral(SCHEMA_FILE)});
    if (!p.waitForFinished(60000))
        return {-1, {}};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)};
}

bool hasIndex(const ServerDatabase &server, const QString &name)
{
    const auto db = db::openPostgres(server.uri());
    Statement st(db.get(), QStringLiteral("select 1 from pg_indexes where indexname = ?"));
    st.bind(1, name);
    return st.step();
}

// The statements of a role in one database that the server's log holds (as simple queries or
// through the extended protocol).
QStringList loggedStatements(const QString &role, const QString &database)
{
    QFile log(qEnvironmentVariable("VIZUVU_PG_LOG"));
    if (!log.open(QIODevice::ReadOnly))
        return {QStringLiteral("no server log")};
    QStringList lines;
    const QString who = QLatin1Char(' ') + role + QLatin1Char('@') + database + QLatin1Char(' ');
    for (const QString &line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n')))
        if (line.contains(who) && (line.contains(QStringLiteral("LOG:  statement:")) || line.contains(QStringLiteral("LOG:  execute "))))
            lines << line;
    return lines;
}

const QString kFuelIndex = QStringLiteral("燃料费用_车牌日期金额");

} // namespace

class UpgradeTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (!ServerDatabase::available())
            QSKIP("no private PostgreSQL server in this run (tools/pgserver.sh starts one)");
    }

    // The kinds' totals indexes are steps of the list, after the password table; then the
    // later tables (maintenance, violations and states, papers) and last the triggers of each
    // kind's monthly sums and of the trips'; then what came later.
    void theListHoldsEveryKindsIndex()
    {
        QStringList expected{QStringLiteral("table 用户口令")};
        for (const FeeKindInfo &kind : feeKinds())
            expected << QStringLiteral("index %1_车牌日期%2").arg(kind.table, kind.summedColumn);
        expected << QStringLiteral("table 保养项目") << QStringLiteral("table 保养计划") << QStringLiteral("table 保养记录")
                 << QStringLiteral("table 里程读数") << QStringLiteral("index 使用记录_车牌终止里程")
                 << QStringLiteral("index 维修费用_车牌日期里程表读数");
        expected << QStringLiteral("table 违章登记") << QStringLiteral("index 违章登记_车牌时间罚款")
                 << QStringLiteral("index 违章登记_驾驶员时间") << QStringLiteral("table 车辆状态")
                 << QStringLiteral("index 车辆状态_车牌日期");
        expected << QStringLiteral("table 附件") << QStringLiteral("table 附件内容") << QStringLiteral("table 提醒附件");
        for (const FeeKindInfo &kind : feeKinds())
            expected << QStringLiteral("trigger %1_月度合计").arg(kind.table);
        expected << QStringLiteral("trigger 使用记录_月度合计");
        expected << QStringLiteral("index 使用记录_发车日期车牌终止里程") << QStringLiteral("trigger 当前里程");
        QStringList listed;
        for (const schemaupgrade::Step &step : schemaupgrade::steps())
            listed << step.describe();
        QCOMPARE(listed, expected);
    }

    void makedbAddsWhatIsMissing_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QStringList>("added");
        QTest::newRow("an index") << QStringLiteral("drop index 燃料费用_车牌日期金额")
                                  << QStringList{QStringLiteral("added index 燃料费用_车牌日期金额")};
        QTest::newRow("the password table and an index")
            << QStringLiteral("drop table 用户口令; drop index 燃料费用_车牌日期金额")
            << QStringList{QStringLiteral("added table 用户口令"), QStringLiteral("added index 燃料费用_车牌日期金额")};
        QTest::newRow("the violations, older than their table")
            << QStringLiteral("drop table 违章登记")
            << QStringList{QStringLiteral("added table 违章登记"), QStringLiteral("added index 违章登记_车牌时间罚款"),
                           QStringLiteral("added index 违章登记_驾驶员时间")};
        QTest::newRow("the papers' tables")
            << QStringLiteral("drop table 附件; drop table 附件内容; drop table 提醒附件; drop index 燃料费用_车牌日期金额")
            << QStringList{QStringLiteral("added index 燃料费用_车牌日期金额"), QStringLiteral("added table 附件"),
                           QStringLiteral("added table 附件内容"), QStringLiteral("added table 提醒附件")};
        QTest::newRow("a trigger") << QStringLiteral("drop trigger 燃料费用_月度合计 on 燃料费用")
                                   << QStringList{QStringLiteral("added trigger 燃料费用_月度合计")};
        QTest::newRow("nothing") << QString() << QStringList();
    }
    void makedbAddsWhatIsMissing()
    {
        QFETCH(QString, damage);
        QFETCH(QStringList, added);
        ServerDatabase server;
        for (const QString &sql : damage.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            server.exec(sql);
        QCOMPARE(hasIndex(server, kFuelIndex), !damage.contains(kFuelIndex));

        const auto [code, lines] = makedb(server.uri());
        QCOMPARE(code, 0);
        QCOMPARE(lines.mid(0, added.size()), added);
        if (added.isEmpty()) {
            QCOMPARE(lines, QStringList{QStringLiteral("up to date, nothing added: ") + server.uri()});
        } else {
            QCOMPARE(lines.value(added.size()), QStringLiteral("brought up to date ") + server.uri());
            // A table added since: how the desks get their rights on it.
            QCOMPARE(lines.filter(QStringLiteral("grant select, insert, update, delete on \"用户口令\"")).size(),
                     added.contains(QStringLiteral("added table 用户口令")) ? 1 : 0);
        }
        QVERIFY(hasIndex(server, kFuelIndex));
        const auto db = db::openPostgres(server.uri());
        QVERIFY(schemaupgrade::missing(db.get()).empty());
        // The papers' bytes are bytes on the server too.
        Statement type(db.get(), QStringLiteral("select data_type from information_schema.columns "
                                                "where table_name = '附件内容' and column_name = '内容'"));
        QVERIFY(type.step());
        QCOMPARE(type.columnText(0), QStringLiteral("bytea"));

        // Once more: nothing left to add.
        const auto [again, said] = makedb(server.uri());
        QCOMPARE(again, 0);
        QCOMPARE(said, QStringList{QStringLiteral("up to date, nothing added: ") + server.uri()});
    }

    // A desk's own role with the README's rights: on an up-to-date server it starts without a
    // word; on one that lacks an item of the list it says so, naming makedb --server, and goes
    // on. In neither case does it send a data-definition statement. After makedb --server,
    // which the owner runs, the desk reads the new table through the default privileges.
    void deskWithTheReadmeRightsIssuesNoDdl_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("missing"); // what the message names; empty: no message
        QTest::newRow("up to date") << QString() << QString();
        QTest::newRow("an index missing") << QStringLiteral("drop index 燃料费用_车牌日期金额")
                                          << QStringLiteral("索引 燃料费用_车牌日期金额");
        QTest::newRow("the password table missing") << QStringLiteral("drop table 用户口令")
                                                    << QStringLiteral("表 用户口令");
    }
    void deskWithTheReadmeRightsIssuesNoDdl()
    {
        QFETCH(QString, damage);
        QFETCH(QString, missing);
        static int serial = 0;
        const QString role = QStringLiteral("desk_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
        TestDatabase folder;
        QFile::remove(folder.path());
        ServerDatabase server;
        const QString database = server.uri().section(QLatin1Char('/'), 3).section(QLatin1Char('?'), 0, 0);
        server.exec(QStringLiteral("create role %1 login").arg(role));
        // The README's rights, given by the owner.
        server.exec(QStringLiteral("grant select, insert, update, delete on all tables in schema public to %1").arg(role));
        server.exec(QStringLiteral("grant usage on all sequences in schema public to %1").arg(role));
        server.exec(QStringLiteral("alter default privileges in schema public grant select, insert, update, delete on tables to %1").arg(role));
        server.exec(QStringLiteral("alter default privileges in schema public grant usage on sequences to %1").arg(role));
        server.exec(QStringLiteral("alter role %1 set log_statement = 'ddl'").arg(role));
        if (!damage.isEmpty())
            server.exec(damage);
        {
            QFile conf(QString::fromUtf8(Connection::ServerFile));
            QVERIFY(conf.open(QIODevice::WriteOnly));
            conf.write(ServerDatabase::uriFor(role, database).toUtf8());
        }
        {
            PromptLog log;
            frmdata data;
            QVERIFY(data.connected());
            QVERIFY(data.qryfhTZ.isOpen());
            if (missing.isEmpty()) {
                QVERIFY2(log.shown.isEmpty(), qPrintable(log.texts().join(QLatin1Char('|'))));
            } else {
                QCOMPARE(log.shown.size(), 1);
                QCOMPARE(log.shown[0].caption, QStringLiteral("提示"));
                QVERIFY2(log.lastText().contains(missing), qPrintable(log.lastText()));
                QVERIFY(log.lastText().contains(QStringLiteral("makedb --server")));
            }
        }
        QCOMPARE(loggedStatements(role, database), QStringList());
        {
            // The log does catch this role's data-definition statements.
            const auto desk = db::openPostgres(ServerDatabase::uriFor(role, database));
            Statement(desk.get(), QStringLiteral("create temporary table probe (a integer)")).step();
        }
        QCOMPARE(loggedStatements(role, database).size(), 1);

        QCOMPARE(makedb(server.uri()).first, 0);
        PromptLog log;
        frmdata data;
        QVERIFY(data.connected());
        QVERIFY(log.shown.isEmpty());
        Statement users(data.adoConn.handle(), QStringLiteral("select count(*) from 用户口令"));
        QVERIFY(users.step());
        QCOMPARE(loggedStatements(role, database).size(), 1);
    }
};

QTEST_MAIN(UpgradeTest)
#include "tst_upgrade.moc"
