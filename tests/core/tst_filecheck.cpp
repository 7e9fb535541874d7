// The page check of the database file at start: a damaged page is reported once, a sound
// file says nothing, a server is never checked, and the check leaves nothing behind.
#include "connection.h"
#include "datamodule.h"
#include "filecheck.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <sqlite3.h>
#include <thread>

namespace {

const QString kDamaged = QStringLiteral("数据库文件已损坏，继续录入可能丢失数据。\n请用“数据恢复”从最近的备份恢复数据。");

// Overwrites the page type of a table's first page, as a torn write or a bad disk would.
void damageTable(const QString &path, const char *table)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "select rootpage, (select page_size from pragma_page_size()) from sqlite_master where name = ?", -1, &st,
                       nullptr);
    sqlite3_bind_text(st, 1, table, -1, SQLITE_STATIC);
    QCOMPARE(sqlite3_step(st), SQLITE_ROW);
    const qint64 page = sqlite3_column_int64(st, 0);
    const qint64 size = sqlite3_column_int64(st, 1);
    sqlite3_finalize(st);
    sqlite3_close(db);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek((page - 1) * size));
    file.write(QByteArray(8, '\x7f'));
}

// The check's outcome once it has reported, with everything it posted delivered.
FileCheck::Outcome awaitCheck(frmdata &data)
{
    QSignalSpy spy(data.fileCheck(), &FileCheck::finished);
    if (!waitForJobs(&data, 60000) || spy.isEmpty())
        qFatal("the file check never finished");
    return spy.first().first().value<FileCheck::Outcome>();
}

} // namespace

class FileCheckTest : public QObject {
    Q_OBJECT
private slots:
    void damagedPageIsReported_data()
    {
        QTest::addColumn<bool>("background");
        QTest::addColumn<bool>("damaged");
        QTest::newRow("damaged, rows read at once") << false << true;
        QTest::newRow("damaged, rows read in the background") << true << true;
        QTest::newRow("sound") << true << false;
    }

    void damagedPageIsReported()
    {
        QFETCH(bool, background);
        QFETCH(bool, damaged);
        TestDatabase db;
        PromptLog log;
        if (TestDatabase::onServer()) {
            frmdata data;
            QVERIFY(data.connected());
            QVERIFY(!data.fileCheck());
            return;
        }
        // Brought up to date by a start first: the upgrade list's steps write, the check must not.
        {
            frmdata upgrade;
            QVERIFY(upgrade.connected());
            awaitCheck(upgrade);
        }
        // Rows the check must read past (values its own checks refuse are not damage).
        db.exec(QStringLiteral("with recursive s(n) as (select 1 union all select n + 1 from s where n < 3000) "
                               "insert into 燃料费用 (车牌号码, 金额) select '测' || n, n from s"));
        db.exec(QStringLiteral("pragma ignore_check_constraints = 1; insert into 燃料费用 (车牌号码, 日期) values ('测X', 'text')"));
        if (damaged)
            damageTable(db.path(), "ltdj"); // a table nothing reads at start
        const QByteArray before = [&] {
            QFile f(db.path());
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        const QStringList filesBefore = QDir(db.folder()).entryList(QDir::Files | QDir::Hidden);

        frmdata data(version::program(), nullptr, background ? frmdata::Loading::Background : frmdata::Loading::Now);
        QVERIFY(data.connected());
        QVERIFY(data.fileCheck());
        if (background)
            data.ensureAllLoaded();
        QCOMPARE(awaitCheck(data), damaged ? FileCheck::Outcome::Damaged : FileCheck::Outcome::Sound);
        QCOMPARE(log.texts(), damaged ? QStringList{kDamaged} : QStringList{});
        // The check reads: the file is as it was and nothing was left beside it.
        QFile f(db.path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        QCOMPARE(QDir(db.folder()).entryList(QDir::Files | QDir::Hidden), filesBefore);
    }

    // While the check runs, another desk's saves go through: it never holds the file long.
    void desksSaveWhileTheCheckRuns()
    {
        if (TestDatabase::onServer())
            return;
        TestDatabase db;
        db.exec(QStringLiteral("with recursive s(n) as (select 1 union all select n + 1 from s where n < 60000) "
                               "insert into 燃料费用 (车牌号码, 金额, 备注) select '测' || n, n, hex(randomblob(100)) from s"));
        std::atomic<bool> stop{false};
        std::atomic<FileCheck::Outcome> outcome{FileCheck::Outcome::Unknown};
        std::thread check([&] { outcome = FileCheck::checkPages(db.path(), &stop); });
        Connection desk(QStringLiteral("desk"));
        desk.setConnectionString(QLatin1String(frmdata::ConnectionString));
        int saves = 0;
        for (; saves < 20; ++saves)
            desk.execute(QStringLiteral("update 燃料费用 set 金额 = 金额 + 1 where 车牌号码 = '测1'"));
        check.join();
        QCOMPARE(saves, 20);
        // Rewritten under it, the check starts its copy again or gives up; it never calls the file damaged.
        QVERIFY(outcome != FileCheck::Outcome::Damaged);
        QCOMPARE(FileCheck::checkPages(db.path()), FileCheck::Outcome::Sound);
    }
};

QTEST_MAIN(FileCheckTest)
#include "tst_filecheck.moc"
