#include "datamodule.h"
#include "dberror.h"
#include "testsupport.h"

#include <QtTest>
#include <sqlite3.h>

namespace {
version::Record withVersion(const QString &fileVersion)
{
    version::Record r = version::program();
    r.fileVersion = fileVersion;
    return r;
}
const QString kConnectionError = QStringLiteral("数据库连接错误,程序终止");
} // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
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
        QCOMPARE(frmdata::upgradeStatements(version::versionValue(fileVersion)).size(), planned);
        frmdata data(withVersion(fileVersion));
        QVERIFY(data.connected());
        QCOMPARE(data.cmd.sent.size(), sent);
        if (sent)
            QCOMPARE(data.cmd.sent.first(), first);
        QVERIFY(log.shown.isEmpty());
        QVERIFY(data.qryfhTZ.isOpen());
    }

    void setAOnALegacyDatabaseRunsWhole()
    {
        TestDatabase db;
        db.exec(QStringLiteral("drop table cldt; alter table 车辆登记 drop column 车身颜色;"
                               "alter table 使用记录 drop column 截止日期; alter table 使用记录 drop column 驾驶员;"
                               "alter table 使用记录 drop column 起始里程; alter table 使用记录 drop column 终止里程;"
                               "alter table 使用记录 drop column 行驶公里;"));
        for (const char *c : {"民族", "籍贯", "学历", "户口", "婚否", "身份证", "血型", "性格", "档案号", "发证机关",
                              "从业资格证号", "从业资格证种类", "备注"})
            db.exec(QStringLiteral("alter table 驾驶人员 drop column %1").arg(QString::fromUtf8(c)));
        PromptLog log;
        frmdata data(withVersion(QStringLiteral("5.9.0.0")));
        QCOMPARE(data.cmd.sent.size(), 21);
        QVERIFY(data.connected());
        QVERIFY(data.qryCars.findField(QStringLiteral("车身颜色")));
        QCOMPARE(data.qrydrivers.fieldByName(QStringLiteral("民族")).width(), 10);
        QVERIFY(log.shown.isEmpty());
    }

    void noVersionRecord()
    {
        TestDatabase db;
        PromptLog log;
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
        TestDatabase db(how == QLatin1String("password") ? QStringLiteral("secret") : QString());
        sqlite3 *locker = nullptr;
        if (how == QLatin1String("missing"))
            QFile::remove(db.path());
        if (how == QLatin1String("table"))
            db.exec(QStringLiteral("drop table 车辆登记"));
        if (how == QLatin1String("locked")) {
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
                c.execute(QStringLiteral("alter table 使用记录 alter column 截止日期 char(10)"));
            }
            frmdata data;
            QCOMPARE(log.shown.size(), 1);
            QVERIFY(log.shown[0].text.contains(QStringLiteral("截止日期")));
            QVERIFY(!data.qryUseregister.isOpen());
            QVERIFY(!data.qryaccident.isOpen());
            QVERIFY(data.qryfeeother.isOpen());
        }
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
