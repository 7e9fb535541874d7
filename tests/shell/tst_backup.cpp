/*
 * Tests the 数据备份 and 数据恢复 windows (backupfrm, restorefrm) as frmmain opens them, together with the
 * Connection backup and restore that run behind them. Shell wires both menu items to one
 * Connection opened with the program's connection string and holds the main window. The tests
 * drive those windows with key and mouse events, while a PromptLog records each message shown and
 * supplies queued answers and chosen files. Helpers such as execOn, makeBackup, platesOf and
 * leftovers work on database files directly, outside the program's connections. main also runs as
 * a child process, for a bare backup or restore that the parent kills midway before checking what
 * is left on disk.
 */
#include "backupfrm.h"
#include "connection.h"
#include "datamodule.h"
#include "dbcreate.h"
#include "dberror.h"
#include "frmmain.h"
#include "program.h"
#include "restorefrm.h"
#include "testsupport.h"
#include "windows.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTabBar>
#include <QPushButton>
#include <QtTest>
#include <sqlite3.h>
#include <csignal>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString programPassword()
{
    // This Connection only parses the program's connection string and is never opened. The
    // returned password lets the backups made here open the same way the live database does.
    Connection parse(QStringLiteral("parse"));
    parse.setConnectionString(QLatin1String(frmdata::ConnectionString));
    return parse.password();
}

// SQL straight on a file, outside the program's connections.
void execOn(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    const QString text = QString::fromUtf8(error ? error : "");
    // The error text is copied before sqlite3_free releases it, and the handle is closed before
    // any throw. Only sqlite3_exec's return code decides whether DbError is raised.
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw DbError(text);
}

// The plates of a file, read through a connection with the program's password.
QStringList platesOf(const QString &path)
{
    Connection c(QStringLiteral("plates"));
    // The connection string names the given file but takes the program's password. platesOf can
    // therefore read the live database, a backup or a restored file alike.
    c.setConnectionString(QStringLiteral("Data Source=%1;Jet OLEDB:Database Password=%2").arg(path, programPassword()));
    // Rows are ordered by plate so the result can be compared directly with a QStringList literal.
    Statement st(c.handle(), QStringLiteral("select 车牌号码 from 车辆登记 order by 车牌号码"));
    QStringList out;
    while (st.step())
        out << st.columnText(0);
    return out;
}

// A common table "series" of the numbers 1 to n, to put before an insert.
QString series(int n)
{
    // series(3) yields the rows 1, 2, 3. Callers append an "insert ... select ... from series", so
    // series(3000) plus that insert adds 3000 rows in one statement.
    return QStringLiteral("with recursive series(value) as (select 1 union all select value + 1 from series where value < %1) ")
        .arg(n);
}

QByteArray bytesOf(const QString &path)
{
    // The file's bytes are compared before and after an operation to show that nothing at all
    // changed in it.
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Truncate makes the new bytes replace the whole file, including when they are shorter or
    // empty, as in the "empty file" case.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A copy of the delivered database with the given plates, written at path.
void makeBackup(const QString &path, const QStringList &plates, const QString &password = programPassword())
{
    // The file gets the delivered schema from SCHEMA_FILE. Passing a password other than the
    // default gives the "another password" backup, which the restore must refuse.
    createDatabase(QStringLiteral(SCHEMA_FILE), path, password);
    for (const QString &plate : plates)
        execOn(path, QStringLiteral("insert into 车辆登记(车牌号码) values ('%1')").arg(plate));
}

// The main window with the backup and restore items wired to one connection.
struct Shell {
    Connection conn{QStringLiteral("adoConn")};
    std::unique_ptr<frmmain> main;
    Shell()
    {
        conn.setConnectionString(QLatin1String(frmdata::ConnectionString));
        conn.open();
        // Both factories capture this and hand out conn, so the windows share the Shell's one
        // connection and must not outlive it.
        frmmain::provide(QStringLiteral("数据备份"), [this](QWidget *) { return new backupfrm(conn); });
        frmmain::provide(QStringLiteral("数据恢复"), [this](QWidget *) { return new restorefrm(conn, administrator()); });
        MainWindowOptions o;
        o.startDialogs = false;
        o.upgrade.automaticDelayMs = -1;
        main = std::make_unique<frmmain>(o);
        main->resize(1000, 700);
        main->show();
        // The user is set after show(); restorefrm is separately given the same administrator()
        // user.
        main->setUser(administrator());
    }
    static LoginUser administrator() { return {QStringLiteral("管理员"), true}; }
    ~Shell()
    {
        // The main window, and with it every opened form, is destroyed first, while conn still
        // exists. Only then are both items unwired, so the next test starts with no factories.
        main.reset();
        frmmain::provide(QStringLiteral("数据备份"), {});
        frmmain::provide(QStringLiteral("数据恢复"), {});
    }
    template <typename Form>
    Form *open(const QString &item, const char *form)
    {
        main->action(item)->trigger();
        // The window is found by its class name. The result is null when no such child exists or
        // the cast to Form fails, which the tests check with QVERIFY.
        return qobject_cast<Form *>(childReference(QLatin1String(form)).data());
    }
};

QStringList leftovers(const QString &folder, const QStringList &expected)
{
    // Hidden files are listed so that the dot-prefixed copies a backup may leave behind show up.
    // Each expected name is removed, so an empty result means nothing unexpected is left.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &e : expected)
        names.removeAll(e);
    return names;
}

// 数据备份 to target through its window, as a user types and clicks; what it said.
QStringList backUpThroughTheWindow(const QString &target)
{
    // The log is made before the Shell so it catches every prompt. Both are destroyed on return,
    // after the texts are taken, so the window is closed before the caller inspects the folder.
    PromptLog log;
    Shell shell;
    auto *w = shell.open<backupfrm>(QStringLiteral("数据备份"), "backupfrm");
    QTest::keyClicks(w->pathEdit, target);
    QTest::mouseClick(w->startButton, Qt::LeftButton);
    return log.texts();
}

} // namespace

class BackupTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { describeWindows(); } // the menus and toolbar, every window given by the test

    // Tests that inject a copy fault rely on this to clear it, so later tests copy normally.
    void cleanup() { Connection::setCopyFault({}); }

    void windowsOpenCentredAndClose()
    {
        TestDatabase db;
        Shell shell;
        // A maximised list is open: the small windows still keep their own size.
        shell.main->open({QStringLiteral("tstList"), QStringLiteral("tstList   "), Opening::Tabbed,
                          [](QWidget *) { return new QWidget; }});
        // A maximised tabbed list is active before the small windows open; the checks below show
        // it does not force them to maximise.
        QVERIFY(shell.main->mdiArea()->activeSubWindow()->isMaximized());
        for (const auto &[item, form, caption] : {std::tuple{"数据备份", "backupfrm", "备份数据"},
                                                  std::tuple{"数据恢复", "restorefrm", "数据恢复"}}) {
            QVERIFY(shell.main->action(QString::fromUtf8(item))->isEnabled());
            QWidget *w = shell.open<QWidget>(QString::fromUtf8(item), form);
            QVERIFY2(w, form);
            auto *frame = qobject_cast<QMdiSubWindow *>(w->parentWidget());
            QVERIFY(frame);
            QCOMPARE(w->windowTitle(), QString::fromUtf8(caption));
            QVERIFY(!frame->isMaximized());
            // The count stays 1 because only the list has a tab; these windows open without one.
            QCOMPARE(shell.main->tabBar()->count(), 1);
            const QPoint centre = shell.main->mdiArea()->viewport()->rect().center();
            // Centring is checked within one pixel to allow for integer rounding of odd sizes.
            QVERIFY(qAbs(frame->geometry().center().x() - centre.x()) <= 1);
            QVERIFY(qAbs(frame->geometry().center().y() - centre.y()) <= 1);
            // Nothing is cut off: the window's contents fit its frame.
            QVERIFY(frame->width() >= w->minimumSizeHint().width());
            QPushButton *close = nullptr;
            // The close button is found by its text; if several match, the last one found is used.
            for (QPushButton *b : w->findChildren<QPushButton *>())
                if (b->text() == QStringLiteral("关闭"))
                    close = b;
            QVERIFY(close);
            QTest::mouseClick(close, Qt::LeftButton);
            // QTRY waits until the window's reference is cleared after the click.
            QTRY_VERIFY(!childReference(QLatin1String(form)));
        }
        auto *restore = shell.open<restorefrm>(QStringLiteral("数据恢复"), "restorefrm");
        // A fresh restore window has its path field disabled, so its path is set only through the
        // browse button.
        QVERIFY(!restore->pathEdit->isEnabled());
    }

    // Untabbed windows have no tab to bring them back: choosing the item again puts the
    // open window in front of a maximised list that was activated meanwhile.
    void secondChoiceBringsTheWindowToTheFront()
    {
        TestDatabase db;
        Shell shell;
        shell.main->open({QStringLiteral("tstList"), QStringLiteral("tstList   "), Opening::Tabbed,
                          [](QWidget *) { return new QWidget; }});
        QMdiSubWindow *list = shell.main->mdiArea()->activeSubWindow();
        for (const auto &[item, form] : {std::pair{"数据备份", "backupfrm"}, std::pair{"数据恢复", "restorefrm"}}) {
            QWidget *w = shell.open<QWidget>(QString::fromUtf8(item), form);
            QVERIFY2(w, form);
            auto *frame = qobject_cast<QMdiSubWindow *>(w->parentWidget());
            QCOMPARE(shell.main->mdiArea()->activeSubWindow(), frame);
            // Activating the list puts it on top of the stacking order, covering the untabbed
            // window.
            shell.main->mdiArea()->setActiveSubWindow(list);
            QCOMPARE(shell.main->mdiArea()->subWindowList(QMdiArea::StackingOrder).last(), list);

            // The second choice returns the same widget rather than a new one, and puts its frame
            // back on top.
            QCOMPARE(shell.open<QWidget>(QString::fromUtf8(item), form), w);
            QCOMPARE(shell.main->mdiArea()->activeSubWindow(), frame);
            QCOMPARE(shell.main->mdiArea()->subWindowList(QMdiArea::StackingOrder).last(), frame);
            QVERIFY(frame->isVisible());
        }
    }

    // A backup is an ordinary file of the user: a new one gets the mode the umask leaves,
    // one written over an older backup keeps that file's mode.
    void backupFileMode_data()
    {
        QTest::addColumn<int>("mask");
        // Worked example: a new file under umask 027 gets 0666 & ~027 = 0640. A file written over
        // keeps its old mode even under 077.
        QTest::addColumn<int>("oldMode"); // -1: no file there yet
        QTest::addColumn<int>("mode");
        QTest::newRow("new, umask 022") << 022 << -1 << 0644;
        QTest::newRow("new, umask 027") << 027 << -1 << 0640;
        QTest::newRow("new, umask 002") << 002 << -1 << 0664;
        QTest::newRow("over a 0644 file, umask 077") << 077 << 0644 << 0644;
        QTest::newRow("over a 0604 file, umask 022") << 022 << 0604 << 0604;
    }
    void backupFileMode()
    {
        QFETCH(int, mask);
        QFETCH(int, oldMode);
        QFETCH(int, mode);
        TestDatabase db;
        const QString target = db.folder() + QStringLiteral("/modes.cars");
        if (oldMode >= 0) {
            makeBackup(target, {QStringLiteral("京E00005")});
            // The old file is given the mode under test before the backup writes over it.
            QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(oldMode)), 0);
        }
        // The umask is set before the window writes the file and restored right after the click,
        // before any QCOMPARE can leave the function early.
        const mode_t previous = ::umask(mode_t(mask));
        PromptLog log;
        Shell shell;
        auto *w = shell.open<backupfrm>(QStringLiteral("数据备份"), "backupfrm");
        QTest::keyClicks(w->pathEdit, target);
        QTest::mouseClick(w->startButton, Qt::LeftButton);
        ::umask(previous);
        QCOMPARE(log.lastText(), QStringLiteral("备份成功！"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
        // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file-type bits of st_mode.
        QCOMPARE(int(st.st_mode & 07777), mode);
    }

    void backupFileNames_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("shown");
        // The rows show the rule: .cars is appended unless the name already ends in it in any
        // letter case, so abc.mdb becomes abc.mdb.cars.
        QTest::newRow("no extension") << "abc" << "abc.cars";
        QTest::newRow("extension already there") << "abc.cars" << "abc.cars";
        QTest::newRow("extension in capitals") << "abc.CARS" << "abc.CARS";
        QTest::newRow("another extension") << "abc.mdb" << "abc.mdb.cars";
        QTest::newRow("cancelled") << "" << "";
    }
    void backupFileNames()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, shown);
        TestDatabase db;
        PromptLog log;
        Shell shell;
        auto *w = shell.open<backupfrm>(QStringLiteral("数据备份"), "backupfrm");
        const QString folder = db.folder() + QStringLiteral("/");
        // The queued file answers the save dialog; an empty QString answers it as cancelled, which
        // must leave the path field empty.
        log.files << (chosen.isEmpty() ? QString() : folder + chosen);
        QTest::mouseClick(w->browseButton, Qt::LeftButton);
        QCOMPARE(log.fileRequests.size(), 1);
        QVERIFY(log.fileRequests[0].save);
        // The filter is the text passed to the prompt layer, with the description and the pattern
        // separated by "|".
        QCOMPARE(log.fileRequests[0].filter, QStringLiteral("数据库备份文件(*.cars)|*.cars"));
        QCOMPARE(w->pathEdit->text(), shown.isEmpty() ? QString() : folder + shown);
    }

    // The copy holds what was committed, also what still sits in a write-ahead log, and not
    // what another connection has in an open transaction.
    void backupIsASnapshotOfCommittedData_data()
    {
        QTest::addColumn<QString>("journal");
        QTest::newRow("rollback journal") << "delete";
        QTest::newRow("write-ahead log") << "wal";
    }
    void backupIsASnapshotOfCommittedData()
    {
        QFETCH(QString, journal);
        TestDatabase db;
        // The journal mode is set on the live file before the Shell opens it, so the backup runs
        // against that mode.
        db.exec(QStringLiteral("pragma journal_mode=%1").arg(journal));
        PromptLog log;
        Shell shell;

        sqlite3 *other = nullptr;
        sqlite3_open(db.path().toUtf8().constData(), &other);
        // A second connection commits 京A00001 outright and leaves 京B00002 in an open transaction.
        // With automatic checkpoints off, the committed row stays in the write-ahead log rather
        // than in the main file, so the copy has to read it from there.
        sqlite3_exec(other, "pragma wal_autocheckpoint=0; insert into 车辆登记(车牌号码) values ('京A00001');"
                            "begin; insert into 车辆登记(车牌号码) values ('京B00002');",
                     nullptr, nullptr, nullptr);

        auto *w = shell.open<backupfrm>(QStringLiteral("数据备份"), "backupfrm");
        const QString target = db.folder() + QStringLiteral("/copy.cars");
        QTest::keyClicks(w->pathEdit, target);
        QTest::mouseClick(w->startButton, Qt::LeftButton);
        // The open transaction is rolled back only after the backup has finished, so the copy was
        // taken while it was pending.
        sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(other);

        QCOMPARE(log.texts(), QStringList{QStringLiteral("备份成功！")});
        QCOMPARE(log.shown[0].caption, QStringLiteral("提示"));
        QCOMPARE(log.shown[0].icon, prompts::Icon::Information);
        // Only the committed plate is in the copy: 京B00002 from the open transaction is absent.
        QCOMPARE(platesOf(target), QStringList{QStringLiteral("京A00001")});
        QVERIFY(w->isVisible());
        // Apart from the live file, its WAL and shm files, and the new copy, nothing may remain,
        // so no temporary copy is left behind.
        QCOMPARE(leftovers(db.folder(), {QStringLiteral("cars.mdb"), QStringLiteral("cars.mdb-wal"),
                                         QStringLiteral("cars.mdb-shm"), QStringLiteral("copy.cars")}),
                 QStringList());
    }

    // Started from another folder, the backup still copies the file the connection opened.
    void backupCopiesTheOpenedFile()
    {
        TestDatabase db;
        db.exec(QStringLiteral("insert into 车辆登记(车牌号码) values ('京C00003')"));
        PromptLog log;
        Shell shell;
        QTemporaryDir elsewhere;
        // A decoy cars.mdb with another plate is placed in the folder that becomes current, so a
        // backup that resolved the file by its relative name would copy 京Z99999.
        makeBackup(elsewhere.filePath(QStringLiteral("cars.mdb")), {QStringLiteral("京Z99999")});
        QDir::setCurrent(elsewhere.path());
        auto *w = shell.open<backupfrm>(QStringLiteral("数据备份"), "backupfrm");
        // The relative target resolves against the new current folder, which is where the copy is
        // then read from.
        QTest::keyClicks(w->pathEdit, QStringLiteral("copy.cars"));
        QTest::mouseClick(w->startButton, Qt::LeftButton);
        QCOMPARE(log.lastText(), QStringLiteral("备份成功！"));
        QCOMPARE(platesOf(elsewhere.filePath(QStringLiteral("copy.cars"))), QStringList{QStringLiteral("京C00003")});
        // The current folder is reset for the tests that follow.
        QDir::setCurrent(db.folder());
    }

    void backupOntoAnExistingFile_data()
    {
        QTest::addColumn<prompts::Answer>("answer");
        QTest::addColumn<bool>("fault");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("replaced");
        const QString question = QStringLiteral("是否覆盖原来的文件？");
        // A "No" leaves the old file byte for byte. A copy that fails after "Yes" shows the cause
        // on a second line and also leaves the old file.
        QTest::newRow("answered No") << prompts::Answer::No << false << QStringList{question} << false;
        QTest::newRow("answered Yes") << prompts::Answer::Yes << false << QStringList{question, QStringLiteral("备份成功！")}
                                      << true;
        QTest::newRow("copy fails after Yes") << prompts::Answer::Yes << true
                                              << QStringList{question, QStringLiteral("备份失败！\ndisk full")} << false;
    }
    void backupOntoAnExistingFile()
    {
        QFETCH(prompts::Answer, answer);
        QFETCH(bool, fault);
        QFETCH(QStringList, messages);
        QFETCH(bool, replaced);
        TestDatabase db;
        db.exec(QStringLiteral("insert into 车辆登记(车牌号码) values ('京D00004')"));
        const QString target = db.folder() + QStringLiteral("/old.cars");
        makeBackup(target, {QStringLiteral("京E00005")});
        const QByteArray before = bytesOf(target);
        // The fault throws during the copy itself, after the user has agreed to overwrite.
        if (fault)
            Connection::setCopyFault([] { throw DbError(QStringLiteral("disk full")); });

        PromptLog log;
        log.answers << answer;
        Shell shell;
        auto *w = shell.open<backupfrm>(QStringLiteral("数据备份"), "backupfrm");
        QTest::keyClicks(w->pathEdit, target);
        QTest::mouseClick(w->startButton, Qt::LeftButton);
        QCOMPARE(log.texts(), messages);
        // The first prompt is always the Yes/No overwrite question.
        QCOMPARE(log.shown[0].icon, prompts::Icon::Question);
        QCOMPARE(log.shown[0].buttons, prompts::Buttons::YesNo);
        if (fault)
            QCOMPARE(log.shown.last().icon, prompts::Icon::Error);
        if (replaced) {
            // Replaced means the old backup's 京E00005 is gone and the live plate 京D00004 took its
            // place.
            QCOMPARE(platesOf(target), QStringList{QStringLiteral("京D00004")});
        } else {
            QCOMPARE(bytesOf(target), before);
        }
        // No partial copy may remain beside the target, not even after the failed copy.
        QCOMPARE(leftovers(db.folder(), {QStringLiteral("cars.mdb"), QStringLiteral("old.cars")}), QStringList());
    }

    // The live database is never a destination, under whatever name it is reached.
    void backupOntoTheLiveDatabaseIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("its own path") << "cars.mdb";
        // Every name here leads to the live file: a dotted path through sub, a symbolic link, or a
        // hard link that shares its inode under another name.
        QTest::newRow("a dotted path") << "./sub/../cars.mdb";
        QTest::newRow("a symbolic link") << "link.cars";
        QTest::newRow("a hard link") << "hard.cars";
    }
    void backupOntoTheLiveDatabaseIsRefused()
    {
        QFETCH(QString, name);
        TestDatabase db;
        db.exec(QStringLiteral("insert into 车辆登记(车牌号码) values ('京F00006')"));
        // The sub folder has to exist for ./sub/../cars.mdb to resolve.
        QDir(db.folder()).mkdir(QStringLiteral("sub"));
        QFile::link(db.path(), db.folder() + QStringLiteral("/link.cars"));
        QVERIFY(::link(db.path().toUtf8().constData(), (db.folder() + QStringLiteral("/hard.cars")).toUtf8().constData())
                == 0);
        const QByteArray before = bytesOf(db.path());
        PromptLog log;
        Shell shell;
        auto *w = shell.open<backupfrm>(QStringLiteral("数据备份"), "backupfrm");
        QTest::keyClicks(w->pathEdit, db.folder() + QStringLiteral("/") + name);
        QTest::mouseClick(w->startButton, Qt::LeftButton);
        // The cause follows on a line of its own.
        QVERIFY2(log.lastText().startsWith(QStringLiteral("备份失败！\n")), qPrintable(log.lastText()));
        // The refusal must leave the live file byte for byte, as a regular file rather than a
        // link, still holding its one plate.
        QCOMPARE(bytesOf(db.path()), before);
        QVERIFY(QFileInfo(db.path()).isFile() && !QFileInfo(db.path()).isSymLink());
        QCOMPARE(platesOf(db.path()), QStringList{QStringLiteral("京F00006")});
    }

    void emptyPaths()
    {
        TestDatabase db;
        PromptLog log;
        Shell shell;
        // Both windows are started with an empty path, in order: backup first, then restore.
        QTest::mouseClick(shell.open<backupfrm>(QStringLiteral("数据备份"), "backupfrm")->startButton, Qt::LeftButton);
        QTest::mouseClick(shell.open<restorefrm>(QStringLiteral("数据恢复"), "restorefrm")->startButton, Qt::LeftButton);
        QCOMPARE(log.texts(), (QStringList{QStringLiteral("选择备份路径及文件名！"), QStringLiteral("选择恢复路径及文件名！")}));
        for (const prompts::Message &m : log.shown) {
            QCOMPARE(m.caption, QStringLiteral("提示"));
            // Both messages are warnings with the 提示 caption.
            QCOMPARE(m.icon, prompts::Icon::Warning);
        }
    }

    // A file that is not a good backup changes nothing and the program goes on.
    void restoreRefusesWithoutChange_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<prompts::Answer>("answer");
        QTest::addColumn<QStringList>("messages");
        const QString question = QStringLiteral("恢复数据将导致现在的数据文件被覆盖，你确认吗？");
        const QString wrong = QStringLiteral("请选择正确的备份文件！");
        // Files in the wrong form are refused after the question, with the same message. A wrong
        // extension is refused before any question. After "No" only the question was shown.
        QTest::newRow("not a database") << "text" << "a.cars" << prompts::Answer::Yes << QStringList{question, wrong};
        QTest::newRow("another password") << "password" << "a.cars" << prompts::Answer::Yes << QStringList{question, wrong};
        QTest::newRow("without 工作人员") << "users" << "a.cars" << prompts::Answer::Yes << QStringList{question, wrong};
        QTest::newRow("damaged") << "damaged" << "a.cars" << prompts::Answer::Yes << QStringList{question, wrong};
        QTest::newRow("empty file") << "empty" << "a.cars" << prompts::Answer::Yes << QStringList{question, wrong};
        QTest::newRow("wrong extension") << "good" << "a.mdb" << prompts::Answer::Yes << QStringList{wrong};
        QTest::newRow("answered No") << "good" << "a.cars" << prompts::Answer::No << QStringList{question};
        QTest::newRow("database held by another program")
            << "locked" << "a.cars" << prompts::Answer::Yes << QStringList{question, QStringLiteral("恢复失败！")};
    }
    void restoreRefusesWithoutChange()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(prompts::Answer, answer);
        QFETCH(QStringList, messages);
        TestDatabase db;
        db.exec(QStringLiteral("insert into 车辆登记(车牌号码) values ('京G00007')"));
        const QString file = db.folder() + QStringLiteral("/") + name;
        if (kind == QLatin1String("text")) {
            writeFile(file, "plate,amount\n京A,1\n");
        } else if (kind == QLatin1String("empty")) {
            writeFile(file, {});
        } else if (kind == QLatin1String("password")) {
            makeBackup(file, {QStringLiteral("京H00008")}, QStringLiteral("another"));
        } else {
            makeBackup(file, {QStringLiteral("京H00008")});
            // The 3000 fuel rows make the file large enough that the damaged range, from its
            // middle for 3 × 4096 = 12288 bytes, lies inside it.
            execOn(file, series(3000) + QStringLiteral("insert into 燃料费用(车牌号码) select '京H' || value from series"));
            if (kind == QLatin1String("users"))
                execOn(file, QStringLiteral("drop table 工作人员"));
            if (kind == QLatin1String("damaged")) {
                QByteArray bytes = bytesOf(file);
                // One fixed byte overwrites 12288 bytes starting at the file's midpoint.
                for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 4096 * 3; ++i)
                    bytes[i] = char(0x5A);
                writeFile(file, bytes);
                // It still opens with every table: only the quick check finds the damage.
                Connection probe(QStringLiteral("probe"));
                probe.setConnectionString(QLatin1String(frmdata::ConnectionString));
                try {
                    // checkBackup must reject the file; returning normally fails the test.
                    probe.checkBackup(file);
                    QFAIL("the damage went unnoticed");
                } catch (const DbError &e) {
                    QCOMPARE(e.message(), QStringLiteral("The file is damaged."));
                }
            }
        }
        const QByteArray before = bytesOf(db.path());

        PromptLog log;
        log.answers << answer;
        // EndCounter counts how often the program is told to end; no refused restore may end it.
        EndCounter end;
        Shell shell;
        auto *w = shell.open<restorefrm>(QStringLiteral("数据恢复"), "restorefrm");
        log.files << file;
        QTest::mouseClick(w->browseButton, Qt::LeftButton);
        // The restore's browse dialog uses the same .cars filter as the backup's.
        QCOMPARE(log.fileRequests.last().filter, QStringLiteral("数据库备份文件(*.cars)|*.cars"));
        QCOMPARE(w->pathEdit->text(), file);
        sqlite3 *other = nullptr;
        if (kind == QLatin1String("locked")) {
            sqlite3_open(db.path().toUtf8().constData(), &other);
            // An exclusive transaction on another connection holds the live database, so the
            // restore cannot take its place.
            QCOMPARE(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        QTest::mouseClick(w->startButton, Qt::LeftButton);
        if (other) {
            sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        }

        QCOMPARE(log.texts(), messages);
        for (const prompts::Message &m : log.shown)
            QCOMPARE(m.caption, QStringLiteral("提示"));
        if (messages.size() > 1)
            QCOMPARE(log.shown.last().icon, other ? prompts::Icon::Error : prompts::Icon::Warning);
        QCOMPARE(end.ends, 0);
        QCOMPARE(bytesOf(db.path()), before);
        QCOMPARE(platesOf(db.path()), QStringList{QStringLiteral("京G00007")});
        // The program goes on on its connection.
        Statement st(shell.conn.handle(), QStringLiteral("select count(*) from 车辆登记"));
        QVERIFY(st.step());
        // One row, 京G00007, is still readable through the Shell's own connection after the
        // refusal.
        QCOMPARE(st.columnInt64(0), 1);
    }

    void restoreReplacesAndEnds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fromElsewhere");
        QTest::addColumn<bool>("refusedValues");
        QTest::newRow(".cars") << "good.cars" << false << false;
        // The extension check ignores letter case, so .Cars is accepted as well.
        QTest::newRow(".Cars") << "good.Cars" << false << false;
        QTest::newRow("started in another folder") << "good.cars" << true << false;
        // Rows put in by other means, which the tables' own checks refuse: not damage, as at start.
        QTest::newRow("holding values its checks refuse") << "good.cars" << false << true;
    }
    void restoreReplacesAndEnds()
    {
        QFETCH(QString, name);
        QFETCH(bool, fromElsewhere);
        QFETCH(bool, refusedValues);
        TestDatabase db;
        db.exec(QStringLiteral("insert into 车辆登记(车牌号码) values ('京J00009')"));
        QTemporaryDir backups;
        const QString file = backups.filePath(name);
        makeBackup(file, {QStringLiteral("京K00010"), QStringLiteral("京K00011")});
        if (refusedValues)
            execOn(file, QStringLiteral("pragma ignore_check_constraints = 1; "
                                        "insert into 燃料费用 (车牌号码, 日期) values ('京K00010', 'text')"));

        PromptLog log;
        EndCounter end;
        Shell shell;
        QTemporaryDir elsewhere;
        if (fromElsewhere) {
            // A decoy cars.mdb in the new current folder must stay untouched, which shows the
            // restore wrote the opened file.
            makeBackup(elsewhere.filePath(QStringLiteral("cars.mdb")), {QStringLiteral("京Z99999")});
            QDir::setCurrent(elsewhere.path());
        }
        auto *w = shell.open<restorefrm>(QStringLiteral("数据恢复"), "restorefrm");
        log.files << file;
        QTest::mouseClick(w->browseButton, Qt::LeftButton);
        QTest::mouseClick(w->startButton, Qt::LeftButton);
        QDir::setCurrent(db.folder());

        QCOMPARE(log.texts().last(), QStringLiteral("恢复成功，请重新启动本软件！"));
        QCOMPARE(log.shown.last().icon, prompts::Icon::Information);
        QCOMPARE(end.ends, 1);
        // The Shell's connection is closed so the new frmdata opens the restored file afresh, as
        // the next start of the program would.
        shell.conn.close();
        // The next start reads the restored rows.
        frmdata data;
        QVERIFY(data.connected());
        // Two records are read, 京K00010 and 京K00011, from the backup.
        QCOMPARE(data.qryCars.recordCount(), 2);
        QCOMPARE(platesOf(db.path()), (QStringList{QStringLiteral("京K00010"), QStringLiteral("京K00011")}));
        if (fromElsewhere)
            QCOMPARE(platesOf(elsewhere.filePath(QStringLiteral("cars.mdb"))), QStringList{QStringLiteral("京Z99999")});
    }

    // A backup killed before its copy took the target's place leaves the hidden copy; the
    // next backup into that folder removes it and an orphaned journal, but leaves another
    // desk's copy still being written and hidden files that are no such copy.
    void backupKilledMidwayIsClearedByTheNext()
    {
        TestDatabase db;
        // 20000 rows, each with 100 random bytes stored as 200 hex characters, make the live file
        // about 4 MB. That is why the killed copy checked below is over 1 MB.
        db.exec(series(20000) + QStringLiteral("insert into 燃料费用(车牌号码, 金额, 备注) select '京A1', value, hex(randomblob(100)) from series"));
        const QString target = db.folder() + QStringLiteral("/daily.cars");
        QProcess child;
        child.setWorkingDirectory(db.folder());
        // This same test program runs as the backup-child. Its copy fault raises SIGKILL, hence
        // the CrashExit checked next.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("backup-child"), target});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QStringList killed = leftovers(db.folder(), {QStringLiteral("cars.mdb")});
        QCOMPARE(killed.size(), 1);
        // The only file left is a hidden copy named after the target, followed by a suffix.
        QVERIFY(killed.first().startsWith(QStringLiteral(".daily.cars.")));
        QVERIFY(QFileInfo(db.folder() + QLatin1Char('/') + killed.first()).size() > 1000000);

        const auto place = [&](const QString &name, const QByteArray &bytes) {
            writeFile(db.folder() + QLatin1Char('/') + name, bytes);
        };
        // The first 16 bytes of every SQLite database file, so two placed files look like
        // databases.
        const QByteArray header("SQLite format 3\0", 16);
        // The placed files are an orphaned journal, a copy still being written, a hidden file of
        // the copy's name form holding text, and a database-headed file outside that name form.
        place(QStringLiteral(".weekly.cars.Ab12Cd-journal"), "journal of a copy that is gone");
        place(QStringLiteral(".weekly.cars.Zz99Yy"), header + "being written");
        place(QStringLiteral(".notes.cars.Qq11Ww"), "not a database");
        place(QStringLiteral(".profile.backup1"), header);
        // Another desk's backup is writing this copy: it holds it locked.
        QFile running(db.folder() + QStringLiteral("/.weekly.cars.Zz99Yy"));
        QVERIFY(running.open(QIODevice::ReadOnly));
        // The lock stays held until running goes out of scope, so the backup below sees the copy
        // as in use.
        QCOMPARE(::flock(running.handle(), LOCK_EX | LOCK_NB), 0);

        QCOMPARE(backUpThroughTheWindow(target), QStringList{QStringLiteral("备份成功！")});
        // The killed copy and the orphaned journal are gone. The locked copy, the non-database
        // file and the differently named file remain.
        QCOMPARE(leftovers(db.folder(), {QStringLiteral("cars.mdb"), QStringLiteral("daily.cars")}),
                 (QStringList{QStringLiteral(".notes.cars.Qq11Ww"), QStringLiteral(".profile.backup1"),
                              QStringLiteral(".weekly.cars.Zz99Yy")}));
        // The live database has no plates, only fuel rows, so the new backup reads as an empty
        // plate list.
        QCOMPARE(platesOf(target), QStringList{});
    }

    // A backup killed while it copies leaves a copy whose first page is still zeros, and its
    // journal: the next backup knows the copy by its name and removes it whatever it holds, also
    // one named by an older version beside its journal. The user's files of like names stay, and
    // so does a copy another desk's backup is still writing.
    void copyKilledWhileWritingIsClearedByTheNext()
    {
        TestDatabase db;
        const QString target = db.folder() + QStringLiteral("/daily.cars");
        const auto place = [&](const QString &name, const QByteArray &bytes) {
            writeFile(db.folder() + QLatin1Char('/') + name, bytes);
        };
        // 8192 zero bytes give each placed copy a first page of zeros, like a copy killed before
        // it was written.
        const QByteArray zeros(8192, '\0');
        // These two are a copy and its journal from a backup of another target, fleet.cars; the
        // next backup must remove them as well.
        place(QStringLiteral(".fleet.cars.vizuvu-part.Kx12Ab"), zeros + "pages of the fleet");
        place(QStringLiteral(".fleet.cars.vizuvu-part.Kx12Ab-journal"), zeros);
        place(QStringLiteral(".daily.cars.vizuvu-part.Mn34Op"), QByteArray());
        // The name of an older version's copy. It counts as a copy only beside its journal, which
        // is why .daily.cars.backup, with no journal, stays.
        place(QStringLiteral(".daily.cars.Ab34Cd"), zeros + "an older version's copy");
        place(QStringLiteral(".daily.cars.Ab34Cd-journal"), zeros);
        // The user's own.
        place(QStringLiteral(".daily.cars.backup"), zeros + "the user's");
        place(QStringLiteral("daily.cars.vizuvu-part.Ab12Cd"), zeros + "not hidden");
        place(QStringLiteral(".notes.vizuvu-part"), zeros);
        // Another desk's backup is writing this copy: it holds it locked.
        place(QStringLiteral(".weekly.cars.vizuvu-part.Zz99Yy"), zeros);
        QFile running(db.folder() + QStringLiteral("/.weekly.cars.vizuvu-part.Zz99Yy"));
        QVERIFY(running.open(QIODevice::ReadOnly));
        QCOMPARE(::flock(running.handle(), LOCK_EX | LOCK_NB), 0);

        QCOMPARE(backUpThroughTheWindow(target), QStringList{QStringLiteral("备份成功！")});
        // Kept are the user's files: one with no journal, one that is not hidden, and one without
        // a target name before the part marker, plus the locked copy. Every other placed file is
        // removed.
        QCOMPARE(leftovers(db.folder(), {QStringLiteral("cars.mdb"), QStringLiteral("daily.cars")}),
                 (QStringList{QStringLiteral(".daily.cars.backup"), QStringLiteral(".notes.vizuvu-part"),
                              QStringLiteral(".weekly.cars.vizuvu-part.Zz99Yy"),
                              QStringLiteral("daily.cars.vizuvu-part.Ab12Cd")}));
        QCOMPARE(platesOf(target), QStringList{});
    }

    // A restore killed at any moment leaves the old content or the new, never a mix.
    void restoreKilledMidway()
    {
        QTemporaryDir dir;
        const QString live = dir.filePath(QStringLiteral("cars.mdb"));
        const QString template_ = dir.filePath(QStringLiteral("template.mdb"));
        const QString backup = dir.filePath(QStringLiteral("big.cars"));
        makeBackup(template_, {QStringLiteral("OLD")});
        // The old content is 2000 fuel rows for OLD. The backup gets 60000 rows with 400 hex
        // characters each, so its restore takes long enough to be killed partway.
        execOn(template_, series(2000) + QStringLiteral("insert into 燃料费用(车牌号码, 金额) select 'OLD', value from series"));
        makeBackup(backup, {QStringLiteral("NEW")});
        execOn(backup, series(60000) + QStringLiteral("insert into 燃料费用(车牌号码, 金额, 备注) "
                                                      "select 'NEW', value, hex(randomblob(200)) from series"));
        // Reduces a file to integrity check, plate list and fuel summary joined by "|". A query
        // with no row gives "?", so an unreadable file never equals either expected content.
        auto content = [](const QString &path) {
            sqlite3 *db = nullptr;
            sqlite3_open(path.toUtf8().constData(), &db);
            QStringList parts;
            for (const char *sql : {"pragma integrity_check", "select group_concat(车牌号码) from 车辆登记",
                                    "select count(*) || ' ' || count(distinct 车牌号码) || ' ' || max(车牌号码) from 燃料费用"}) {
                sqlite3_stmt *st = nullptr;
                sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
                parts << (sqlite3_step(st) == SQLITE_ROW ? QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)))
                                                          : QStringLiteral("?"));
                sqlite3_finalize(st);
            }
            sqlite3_close(db);
            return parts.join(QLatin1Char('|'));
        };
        // Example: the template gives "ok" from the check, OLD as its plate, and "2000 1 OLD" for
        // 2000 fuel rows with one distinct plate whose maximum is OLD.
        const QString oldContent = QStringLiteral("ok|OLD|2000 1 OLD");
        const QString newContent = QStringLiteral("ok|NEW|60000 1 NEW");
        QCOMPARE(content(backup), newContent);

        int olds = 0, news = 0;
        // The kill delays run from right away to 600 ms, so the kill lands at different moments of
        // the restore.
        for (int delayMs : {0, 10, 40, 100, 150, 200, 250, 300, 350, 400, 600}) {
            QFile::remove(live);
            // Each round starts from a fresh copy of the template, and any journal left by the
            // round before is removed first.
            QFile::remove(live + QStringLiteral("-journal"));
            QVERIFY(QFile::copy(template_, live));
            QCOMPARE(content(live), oldContent);
            QProcess child;
            child.setWorkingDirectory(dir.path());
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("restore-child"), backup});
            // The child prints "ready" once its connection is open, so the delay is counted from
            // there.
            QVERIFY(child.waitForReadyRead(10000));
            QThread::msleep(delayMs);
            child.kill();
            child.waitForFinished(10000);
            const QString after = content(live);
            // Any mix of old and new content fails the test, and the message names the delay it
            // happened at.
            QVERIFY2(after == oldContent || after == newContent, qPrintable(QStringLiteral("%1 ms: %2").arg(delayMs).arg(after)));
            (after == oldContent ? olds : news)++;
        }
        // The counts are only logged, because timing decides how the rounds split between old and
        // new.
        qInfo("killed restores: %d left the old content, %d the new", olds, news);
    }
};

// The child of restoreKilledMidway: restores a file into cars.mdb of its current folder.
static int restoreChild(const char *backup)
{
    // The connection string is the program's own, and the parent sets the working folder, so the
    // restore targets cars.mdb of that folder.
    Connection conn(QStringLiteral("adoConn"));
    conn.setConnectionString(QLatin1String(frmdata::ConnectionString));
    conn.open();
    // The line is flushed at once so the parent's waitForReadyRead returns before the restore
    // starts.
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    const auto outcome = conn.restoreFrom(QString::fromLocal8Bit(backup));
    std::fputs(outcome == Connection::Restore::Done ? "done\n" : "failed\n", stdout);
    // The exit code is 0 for a finished restore and 1 otherwise; "done" or "failed" is also
    // printed.
    return outcome == Connection::Restore::Done ? 0 : 1;
}

// The child of backupKilledMidwayIsClearedByTheNext: backs cars.mdb of its current folder up
// and is killed once the copy is written, before it takes the target's place.
static int backupChild(const char *target)
{
    Connection conn(QStringLiteral("adoConn"));
    conn.setConnectionString(QLatin1String(frmdata::ConnectionString));
    conn.open();
    // The fault kills the process inside the copy step, so the copy is written but never put in
    // the target's place; the return below is not reached.
    Connection::setCopyFault([] { ::raise(SIGKILL); });
    conn.backupTo(QString::fromLocal8Bit(target));
    return 0;
}

int main(int argc, char **argv)
{
    // The child modes are chosen before any application object exists, and they use a
    // QCoreApplication because they open no window.
    if (argc == 3 && qstrcmp(argv[1], "backup-child") == 0) {
        QCoreApplication app(argc, argv);
        return backupChild(argv[2]);
    }
    if (argc == 3 && qstrcmp(argv[1], "restore-child") == 0) {
        QCoreApplication app(argc, argv);
        return restoreChild(argv[2]);
    }
    QApplication app(argc, argv);
    BackupTest test;
    // Records this source file's folder for QTest, which QFINDTESTDATA uses to look up test data.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_backup.moc"
