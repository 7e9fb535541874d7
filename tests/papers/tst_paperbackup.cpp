/*
 * Checks that the backup and restore windows carry a record's attached papers through the database
 * file. Three random binary files and one PNG are attached to a vehicle through a PaperList,
 * backed up with backupfrm, all removed, and restored with restorefrm. A fresh connection then
 * checks each paper's bytes, size and thumbnail against the originals. PromptLog supplies
 * file-dialog paths and confirmation answers in the order the windows ask for them.
 */
#include "backupfrm.h"
#include "connection.h"
#include "datamodule.h"
#include "paperlist.h"
#include "restorefrm.h"
#include "testsupport.h"

#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns empty bytes if the file cannot be opened, since the result of open is not checked.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

// 数据备份 and 数据恢复 carry the papers of the database file: what was attached comes back
// byte for byte after it was removed.
class PaperBackupTest : public QObject {
    Q_OBJECT
private slots:
    void backupAndRestoreCarryPapers()
    {
        TestDatabase db;
        PromptLog log;
        QTemporaryDir files;
        QHash<QString, QByteArray> originals;
        QStringList paths;
        for (int i = 0; i < 3; ++i) {
            // Each file is one byte longer than the last (204800, 204801, 204802), and seeding
            // with i makes every file's contents repeatable.
            QByteArray bytes(200 * 1024 + i, Qt::Uninitialized);
            QRandomGenerator random(i);
            for (char &c : bytes)
                c = char(random.bounded(256));
            const QString path = files.path() + QStringLiteral("/保单%1.bin").arg(i);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            // Keyed by file name alone, because a stored paper is later matched by its name.
            originals.insert(QFileInfo(path).fileName(), bytes);
            paths << path;
        }
        const QString photo = files.path() + QStringLiteral("/车辆.png");
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(photo));
        originals.insert(QStringLiteral("车辆.png"), bytesOf(photo));
        paths << photo;

        const papers::Owner owner{QStringLiteral("车辆登记"), QStringLiteral("京A00001")};
        const QString backup = files.path() + QStringLiteral("/车辆管理备份.cars");
        {
            Connection conn(QStringLiteral("adoConn"));
            conn.setConnectionString(QLatin1String(frmdata::ConnectionString));
            conn.open();
            PaperList list(conn);
            list.setOwner(owner);
            for (const QString &path : paths) {
                // The queued path is what the add button's file dialog returns; waiting for jobs
                // lets each file be stored before the next click.
                log.files << path;
                click(list.addButton());
                QVERIFY(waitForJobs(&list));
            }
            QCOMPARE(list.view()->count(), 4);

            backupfrm backupWindow(conn);
            backupWindow.show();
            // The browse button's file dialog takes this path, which pathEdit must then show.
            log.files << backup;
            QTest::mouseClick(backupWindow.browseButton, Qt::LeftButton);
            QCOMPARE(backupWindow.pathEdit->text(), backup);
            QTest::mouseClick(backupWindow.startButton, Qt::LeftButton);
            QCOMPARE(log.lastText(), QStringLiteral("备份成功！"));

            // Every paper removed after the backup.
            for (int i = 0; i < 4; ++i) {
                // Row 0 each time because every removal shifts the rest up; each removal uses one
                // queued Yes.
                list.view()->setCurrentRow(0);
                log.answers << prompts::Answer::Yes;
                click(list.removeButton());
            }
            QCOMPARE(list.view()->count(), 0);

            // Counts requests to end the program; a successful restore must make exactly one.
            EndCounter end;
            restorefrm restoreWindow(conn, LoginUser{QStringLiteral("管理员"), true});
            restoreWindow.show();
            log.files << backup;
            QTest::mouseClick(restoreWindow.browseButton, Qt::LeftButton);
            // Answers the restore window's confirmation question.
            log.answers << prompts::Answer::Yes;
            QTest::mouseClick(restoreWindow.startButton, Qt::LeftButton);
            QCOMPARE(log.lastText(), QStringLiteral("恢复成功，请重新启动本软件！"));
            QCOMPARE(end.ends, 1);
        }

        // The program started again finds them as they were.
        Connection conn(QStringLiteral("adoConn"));
        // The first connection and windows were destroyed with the block above, so this connection
        // stands for the program started again.
        conn.setConnectionString(QLatin1String(frmdata::ConnectionString));
        conn.open();
        PaperList list(conn);
        list.setOwner(owner);
        QCOMPARE(list.view()->count(), 4);
        for (const papers::Paper &p : list.shown()) {
            QVERIFY2(originals.contains(p.name), qPrintable(p.name));
            QCOMPARE(papers::contents(conn.handle(), p.id), originals.value(p.name));
            QCOMPARE(p.size, originals.value(p.name).size());
        }
        // The photo was added last; its 300x200 image is expected to give a 96x64 thumbnail,
        // keeping the 3:2 ratio.
        QCOMPARE(QImage::fromData(list.shown().back().thumbnail).size(), QSize(96, 64));
    }
};

QTEST_MAIN(PaperBackupTest)
#include "tst_paperbackup.moc"
