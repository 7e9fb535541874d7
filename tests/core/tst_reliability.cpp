// A full disk, a failing disk and a server that goes away: a write is never reported as
// made when it was not, the user is told the real cause, and the desk carries on once the
// disk or the server is back.
#include "backupfrm.h"
#include "chartoutput.h"
#include "connection.h"
#include "datagrid.h"
#include "datamodule.h"
#include "frmcarsadd.h"
#include "frmcarsregister.h"
#include "frmfeeall.h"
#include "settings.h"
#include "testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QChart>
#include <QLineSeries>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <optional>
#include <csignal>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

// ------------------------------------------------------------ a disk that refuses writes

// The engine's default file system with writes that fail on demand, as a full or failing
// disk makes them fail.
std::atomic<int> g_writeFault{SQLITE_OK};
sqlite3_vfs *g_real = nullptr;
sqlite3_io_methods g_methods{};
const sqlite3_io_methods *g_realMethods = nullptr;

struct FaultyFile {
    sqlite3_file base;
    sqlite3_file *real;
};

sqlite3_file *realFile(sqlite3_file *f)
{
    return reinterpret_cast<FaultyFile *>(f)->real;
}

int faultyOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *f = reinterpret_cast<FaultyFile *>(file);
    f->real = static_cast<sqlite3_file *>(sqlite3_malloc(g_real->szOsFile));
    memset(f->real, 0, size_t(g_real->szOsFile));
    const int rc = g_real->xOpen(g_real, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK || !f->real->pMethods) {
        sqlite3_free(f->real);
        f->base.pMethods = nullptr;
        return rc;
    }
    if (!g_realMethods) {
        g_realMethods = f->real->pMethods;
        g_methods = *g_realMethods;
        g_methods.xClose = [](sqlite3_file *file) {
            sqlite3_file *real = realFile(file);
            const int rc = real->pMethods->xClose(real);
            sqlite3_free(real);
            return rc;
        };
        g_methods.xRead = [](sqlite3_file *file, void *buf, int n, sqlite3_int64 at) {
            return realFile(file)->pMethods->xRead(realFile(file), buf, n, at);
        };
        g_methods.xWrite = [](sqlite3_file *file, const void *buf, int n, sqlite3_int64 at) {
            if (const int fault = g_writeFault.load())
                return fault;
            return realFile(file)->pMethods->xWrite(realFile(file), buf, n, at);
        };
        g_methods.xTruncate = [](sqlite3_file *file, sqlite3_int64 size) {
            return realFile(file)->pMethods->xTruncate(realFile(file), size);
        };
        g_methods.xSync = [](sqlite3_file *file, int flags) { return realFile(file)->pMethods->xSync(realFile(file), flags); };
        g_methods.xFileSize = [](sqlite3_file *file, sqlite3_int64 *size) {
            return realFile(file)->pMethods->xFileSize(realFile(file), size);
        };
        g_methods.xLock = [](sqlite3_file *file, int lock) { return realFile(file)->pMethods->xLock(realFile(file), lock); };
        g_methods.xUnlock = [](sqlite3_file *file, int lock) {
            return realFile(file)->pMethods->xUnlock(realFile(file), lock);
        };
        g_methods.xCheckReservedLock = [](sqlite3_file *file, int *out) {
            return realFile(file)->pMethods->xCheckReservedLock(realFile(file), out);
        };
        g_methods.xFileControl = [](sqlite3_file *file, int op, void *arg) {
            return realFile(file)->pMethods->xFileControl(realFile(file), op, arg);
        };
        g_methods.xSectorSize = [](sqlite3_file *file) { return realFile(file)->pMethods->xSectorSize(realFile(file)); };
        g_methods.xDeviceCharacteristics = [](sqlite3_file *file) {
            return realFile(file)->pMethods->xDeviceCharacteristics(realFile(file));
        };
        g_methods.xShmMap = [](sqlite3_file *file, int page, int size, int extend, void volatile **out) {
            return realFile(file)->pMethods->xShmMap(realFile(file), page, size, extend, out);
        };
        g_methods.xShmLock = [](sqlite3_file *file, int offset, int n, int flags) {
            return realFile(file)->pMethods->xShmLock(realFile(file), offset, n, flags);
        };
        g_methods.xShmBarrier = [](sqlite3_file *file) { realFile(file)->pMethods->xShmBarrier(realFile(file)); };
        g_methods.xShmUnmap = [](sqlite3_file *file, int del) {
            return realFile(file)->pMethods->xShmUnmap(realFile(file), del);
        };
        g_methods.iVersion = std::min(g_methods.iVersion, 2);
    }
    f->base.pMethods = &g_methods;
    return SQLITE_OK;
}

void installFaultyDisk()
{
    static sqlite3_vfs vfs;
    if (g_real)
        return;
    g_real = sqlite3_vfs_find(nullptr);
    vfs = *g_real;
    vfs.zName = "faulty";
    vfs.szOsFile = int(sizeof(FaultyFile));
    vfs.xOpen = faultyOpen;
    vfs.iVersion = std::min(vfs.iVersion, 2);
    sqlite3_vfs_register(&vfs, 1);
}

// ------------------------------------------------------------ a small disk

// A file system with only a little room left: a small tmpfs filled up but for about free
// bytes (root only), or, where none can be made, null. Without a size (the writes are held
// back by a file-size limit instead) it is a plain folder, for anyone.
class SmallDisk {
public:
    explicit SmallDisk(std::optional<qint64> free)
    {
        if (!free) {
            m_plain = true;
            return;
        }
        if (::geteuid() != 0)
            return;
        if (QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=4m", "tmpfs", m_dir.path()}) != 0)
            return;
        m_mounted = true;
        QFile filler(m_dir.filePath(QStringLiteral(".filler")));
        filler.open(QIODevice::WriteOnly);
        const QByteArray block(1024, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        // Room again for about the free bytes asked for (the disk counts in pages).
        filler.resize(std::max<qint64>(0, filler.size() - *free));
    }
    ~SmallDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {"-l", m_dir.path()});
    }
    bool ready() const { return m_mounted || m_plain; }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // Every file there but the filler.
    QStringList files() const
    {
        return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).filter(
            QRegularExpression(QStringLiteral("^(?!\\.filler$)")));
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    bool m_plain = false;
};

// No file of the process may grow beyond bytes while this lives; the write fails instead
// of the signal ending the process.
class SizeLimit {
public:
    explicit SizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~SizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    rlimit m_old{};
};

// The text a control shows: its own edit, or a drop-down's.
QLineEdit *editOf(QWidget *control)
{
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->lineEdit();
    return qobject_cast<QLineEdit *>(control);
}

void type(QWidget *control, const QString &text)
{
    typeKeys(control, text);
}

int count(const QString &sql)
{
    Connection c(QStringLiteral("count"));
    useDatabase(c, TestDatabase::onServer() ? Connection::readServerFile(Connection::ServerFile) : QString());
    Dataset ds(&c, QStringLiteral("count"));
    ds.setSql(sql);
    ds.open();
    return ds.valueAt(0, 0).toInt();
}

// Stops or starts the private server the tests run beside.
bool server(const char *what)
{
    return QProcess::execute(qEnvironmentVariable("VIZUVU_PG_CTL"), {QString::fromLatin1(what)}) == 0;
}

bool serverControl()
{
    return TestDatabase::onServer() && !qEnvironmentVariableIsEmpty("VIZUVU_PG_CTL");
}

double day(const QDate &d)
{
    return double(QDate(1899, 12, 30).daysTo(d));
}

} // namespace

class ReliabilityTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFaultyDisk(); }

    // The editor says what the database said, keeps what was typed, and saves it once the
    // cause is gone.
    void failedSaveSaysWhy_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("shown");
        if (TestDatabase::onServer()) {
            QTest::newRow("lost connection") << "server" << "与数据库服务器的连接已断开";
            // Stopped and started again while the editor was open: the first press saves.
            QTest::newRow("server restarted meanwhile") << "restart" << "";
            return;
        }
        QTest::newRow("disk full") << "full" << "磁盘空间不足，修改未能保存。";
        QTest::newRow("read/write error") << "io" << "磁盘读写错误，修改未能保存。请检查磁盘后再试。";
        QTest::newRow("read-only") << "readonly" << "数据库文件只读，无法写入，修改未能保存。";
    }
    void failedSaveSaysWhy()
    {
        QFETCH(QString, fault);
        QFETCH(QString, shown);
        if ((fault == QLatin1String("server") || fault == QLatin1String("restart")) && !serverControl())
            QSKIP("needs the private server that tools/pgserver.sh starts (VIZUVU_PG_CTL); runs as tst_reliability_server");
        TestDatabase db;
        // No maintenance items: a vehicle saved is offered none.
        db.exec(QStringLiteral("delete from 保养项目"));
        PromptLog log;
        frmdata data;
        frmcarsregister reg(data);
        reg.show();
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto *e = qobject_cast<frmcarsadd *>(QApplication::activeModalWidget());
            QVERIFY(e);
            auto finish = qScopeGuard([&] {
                g_writeFault = SQLITE_OK;
                if (fault == QLatin1String("server"))
                    server("start");
                if (e->isVisible())
                    e->reject();
            });
            type(e->control(QStringLiteral("车牌号码")), QStringLiteral("京A12345"));
            type(e->control(QStringLiteral("车身颜色")), QStringLiteral("银色"));
            if (fault == QLatin1String("full"))
                g_writeFault = SQLITE_FULL;
            else if (fault == QLatin1String("io"))
                g_writeFault = SQLITE_IOERR_WRITE;
            else if (fault == QLatin1String("readonly"))
                QCOMPARE(sqlite3_exec(data.adoConn.sqliteHandle(), "pragma query_only = 1", nullptr, nullptr, nullptr),
                         SQLITE_OK);
            else
                QVERIFY(server("stop"));
            if (fault == QLatin1String("restart")) {
                QVERIFY(server("start"));
                QTest::mouseClick(e->confirmButton(), Qt::LeftButton);
                QVERIFY2(log.shown.isEmpty(), qPrintable(log.lastText()));
                QTest::mouseClick(e->cancelButton(), Qt::LeftButton);
                ran = true;
                return;
            }

            QTest::mouseClick(e->confirmButton(), Qt::LeftButton);
            QCOMPARE(log.shown.size(), 1);
            QVERIFY2(log.lastText().startsWith(shown), qPrintable(log.lastText()));
            QVERIFY(!log.lastText().contains(QStringLiteral("日期格式不对")));
            // Still open with what was typed.
            QVERIFY(e->isVisible());
            QCOMPARE(editOf(e->control(QStringLiteral("车牌号码")))->text(), QStringLiteral("京A12345"));
            QCOMPARE(editOf(e->control(QStringLiteral("车身颜色")))->text(), QStringLiteral("银色"));

            // The cause gone, the first press saves, once.
            g_writeFault = SQLITE_OK;
            if (fault == QLatin1String("readonly"))
                sqlite3_exec(data.adoConn.sqliteHandle(), "pragma query_only = 0", nullptr, nullptr, nullptr);
            if (fault == QLatin1String("server"))
                QVERIFY(server("start"));
            log.clear();
            QTest::mouseClick(e->confirmButton(), Qt::LeftButton);
            QVERIFY2(log.shown.isEmpty(), qPrintable(log.lastText()));
            QTest::mouseClick(e->cancelButton(), Qt::LeftButton);
            ran = true;
        });
        QTest::mouseClick(button(&reg, QStringLiteral("添加")), Qt::LeftButton);
        QVERIFY(ran);
        QCOMPARE(count(QStringLiteral("select count(*) from 车辆登记 where 车牌号码='京A12345' and 车身颜色='银色'")), 1);
    }

    // Every kind of file the program writes, onto a disk that runs full or under a size
    // limit: an error that says so, and no file.
    void exportsNeverLeaveACutFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("fullDisk");
        for (const char *kind : {"xls", "xlsx", "png", "pdf", "backup"}) {
            QTest::addRow("%s onto a full disk", kind) << QString::fromLatin1(kind) << true;
            QTest::addRow("%s beyond the size limit", kind) << QString::fromLatin1(kind) << false;
        }
    }
    void exportsNeverLeaveACutFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, fullDisk);
        if (kind == QLatin1String("backup") && TestDatabase::onServer())
            return; // a server database is backed up with the server's tools
        TestDatabase db;
        QString rows;
        for (int i = 0; i < 50; ++i)
            rows += QStringLiteral("%1('京A%2', '轿车', '这辆车的说明文字比较长，为的是让文件不小')")
                        .arg(i ? QStringLiteral(",") : QString())
                        .arg(i, 5, 10, QLatin1Char('0'));
        db.exec(QStringLiteral("insert into 车辆登记 (车牌号码, 车辆类型, 备注) values ") + rows);
        PromptLog log;
        frmdata data;
        SmallDisk disk(fullDisk ? std::optional<qint64>(2048) : std::nullopt);
        if (!disk.ready())
            QSKIP("a small file system can only be mounted by root");
        const QString target = disk.filePath(QStringLiteral("out.") + kind);

        std::unique_ptr<QWidget> window;
        QPushButton *press = nullptr;
        if (kind == QLatin1String("xls") || kind == QLatin1String("xlsx")) {
            window = std::make_unique<frmcarsregister>(data);
            press = button(window.get(), QStringLiteral("保存成Excel"));
            log.files << target;
            log.fileTypes << (kind == QLatin1String("xlsx") ? 1 : 0);
        } else if (kind == QLatin1String("png") || kind == QLatin1String("pdf")) {
            auto *panel = new ChartPanel(QStringLiteral("费用"));
            auto *series = new QLineSeries;
            for (int i = 0; i < 400; ++i)
                series->append(i, (i * 7919) % 113);
            panel->chart()->addSeries(series);
            panel->chart()->createDefaultAxes();
            window.reset(panel);
            press = panel->saveButton();
            log.files << target;
            log.fileTypes << (kind == QLatin1String("pdf") ? 1 : 0);
        } else {
            auto *form = new backupfrm(data.adoConn);
            form->pathEdit->setText(target);
            window.reset(form);
            press = form->startButton;
        }
        window->show();
        QVERIFY(press);
        {
            std::unique_ptr<SizeLimit> limit;
            if (!fullDisk)
                limit = std::make_unique<SizeLimit>(4096);
            QTest::mouseClick(press, Qt::LeftButton);
        }
        QVERIFY2(!log.shown.isEmpty(), "the failure was not reported");
        const QString said = log.lastText();
        QVERIFY2(said.contains(fullDisk ? QStringLiteral("磁盘空间不足") : QStringLiteral("文件超过了允许的大小")),
                 qPrintable(said));
        // No library's English words beside the file's name.
        QString words = said;
        words.remove(QDir::toNativeSeparators(target));
        QVERIFY2(!words.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}"))), qPrintable(said));
        if (kind == QLatin1String("backup"))
            QVERIFY(said.startsWith(QStringLiteral("备份失败！\n")));
        QCOMPARE(disk.files(), QStringList());
        // Not reported as done in the status bar either.
        QVERIFY(!said.startsWith(QStringLiteral("已导出")));

        // With room again the same press writes the whole file.
        if (fullDisk) {
            QFile::remove(disk.filePath(QStringLiteral(".filler")));
            log.clear();
            log.files << target;
            log.fileTypes << ((kind == QLatin1String("xlsx") || kind == QLatin1String("pdf")) ? 1 : 0);
            QTest::mouseClick(press, Qt::LeftButton);
            QCOMPARE(disk.files(), QStringList{QStringLiteral("out.") + kind});
            QVERIFY(QFileInfo(target).size() > 4096);
        }
    }

    // The settings file is replaced whole or not at all.
    void settingsKeepTheirFileOnAFullDisk()
    {
        SmallDisk disk(16384);
        if (!disk.ready())
            QSKIP("a small file system can only be mounted by root");
        const QByteArray before = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(disk.filePath(QString())));
        auto restore = qScopeGuard([&] {
            settings::reload();
            qputenv("XDG_CONFIG_HOME", before);
        });
        settings::reload();
        settings::setValue(QStringLiteral("Test/kept"), QStringLiteral("已保存"));
        QVERIFY(settings::sync());
        const QByteArray kept = [&] {
            QFile f(settings::filePath());
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        QVERIFY(kept.contains("Test"));
        settings::setValue(QStringLiteral("Test/big"), QString(40000, QLatin1Char('x')));
        QVERIFY(!settings::sync());
        QFile f(settings::filePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), kept);
        QCOMPARE(QDir(QFileInfo(settings::filePath()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("vizuvu.conf")});
    }

    // 费用合计 while the server is away keeps the last figures, marked, and queries again
    // once the server is back.
    void feeTotalsAcrossAServerRestart()
    {
        if (!serverControl())
            QSKIP("needs the private server that tools/pgserver.sh starts (VIZUVU_PG_CTL); runs as tst_reliability_server");
        TestDatabase db;
        const QDate today = QDate::currentDate();
        db.exec(QStringLiteral("insert into 车辆登记 (车牌号码) values ('京A1')"));
        db.exec(QStringLiteral("insert into 燃料费用 (车牌号码, 日期, 金额) values ('京A1', %1, 100)").arg(day(today)));
        PromptLog log;
        frmdata data;
        frmfeeall w(data);
        w.show();
        auto query = [&] {
            QTest::mouseClick(w.queryButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!w.running(), 20000);
        };
        query();
        QVERIFY(log.shown.isEmpty());
        QCOMPARE(w.grid()->dataset()->recordCount(), 1);
        QVERIFY(!w.staleMark()->isVisible());

        auto restart = qScopeGuard([] { server("start"); });
        QVERIFY(server("stop"));
        query();
        QCOMPARE(log.shown.size(), 1);
        QVERIFY2(log.lastText().contains(QStringLiteral("数据库服务器")), qPrintable(log.lastText()));
        QVERIFY2(!log.lastText().contains(QRegularExpression(QStringLiteral("[A-Za-z]{4,}"))), qPrintable(log.lastText()));
        // The old figures stay, marked as such.
        QCOMPARE(w.grid()->dataset()->recordCount(), 1);
        QVERIFY(w.staleMark()->isVisible());
        QVERIFY(w.staleMark()->text().startsWith(QStringLiteral("未能刷新")));

        QVERIFY(server("start"));
        restart.dismiss();
        db.exec(QStringLiteral("insert into 燃料费用 (车牌号码, 日期, 金额) values ('京A1', %1, 20)").arg(day(today)));
        log.clear();
        query();
        QVERIFY2(log.shown.isEmpty(), qPrintable(log.lastText()));
        QVERIFY(!w.staleMark()->isVisible());
        QCOMPARE(w.grid()->dataset()->recordCount(), 1);
        QCOMPARE(w.grid()->dataset()->valueAt(0, 10).toDouble(), 120.0);
        // And the lists read again at the first try.
        data.qryCars.refresh();
        QCOMPARE(data.qryCars.recordCount(), 1);
        QVERIFY(log.shown.isEmpty());
    }
};

QTEST_MAIN(ReliabilityTest)
#include "tst_reliability.moc"
