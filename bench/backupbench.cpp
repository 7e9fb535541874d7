// Prints the figures of backup and restore on the database in the current folder (the
// "fleet" sample data) beside the sqlite3 shell's ".backup" and ".restore" of the same
// file in the same run, and the opening times of the small shell windows. Writes its
// copies into the current folder. Nothing is asserted.
#include "benchutil.h"
#include "backupfrm.h"
#include "connection.h"
#include "datamodule.h"
#include "frmabout.h"
#include "restorefrm.h"
#include "windows.h"
#include "frmadvice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

double shell(const QString &command)
{
    return timed([&] {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("cars.mdb"), command});
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            std::printf("sqlite3 %s failed: %s\n", qPrintable(command), p.readAllStandardError().constData());
    });
}

void row(const char *what, double ours, double reference)
{
    std::printf("%-44s %8.3f s   sqlite3 shell %8.3f s   ratio %5.2f\n", what, ours, reference, ours / reference);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    beforeApplication();
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int runs = 3;
    std::printf("database cars.mdb: %.1f MB\n", QFileInfo(QStringLiteral("cars.mdb")).size() / 1048576.0);

    Connection conn(QStringLiteral("adoConn"));
    conn.setConnectionString(QLatin1String(frmdata::ConnectionString));
    conn.open();

    QList<double> ourBackup, refBackup, check, ourRestore, refRestore;
    for (int i = 0; i < runs; ++i) {
        QFile::remove(QStringLiteral("ref.cars"));
        refBackup << shell(QStringLiteral(".backup ref.cars"));
        // Over an existing file, as a user's second backup is.
        ourBackup << timed([&] { conn.backupTo(QStringLiteral("ours.cars")); });
        check << timed([&] { conn.checkBackup(QStringLiteral("ours.cars")); });
        refRestore << shell(QStringLiteral(".restore ref.cars"));
        ourRestore << timed([&] {
            if (conn.restoreFrom(QStringLiteral("ours.cars")) != Connection::Restore::Done)
                std::printf("restore failed\n");
        });
    }
    row("backup (online backup, write then rename)", median(ourBackup), median(refBackup));
    row("restore (checked, backup into the open file)", median(ourRestore), median(refRestore));
    row("the check of a backup file alone", median(check), median(refRestore));
    QFile::remove(QStringLiteral("ref.cars"));
    QFile::remove(QStringLiteral("ours.cars"));

    // A cold opening of each small window: created, shown and painted.
    auto opening = [](QWidget *w) {
        w->show();
        w->repaint();
        QApplication::processEvents();
    };
    {
        backupfrm *w = nullptr;
        const double s = timed([&] { opening(w = new backupfrm(conn)); });
        std::printf("%-44s %8.3f s\n", "opening the backup window", s);
        delete w;
    }
    {
        restorefrm *w = nullptr;
        const double s = timed([&] { opening(w = new restorefrm(conn, LoginUser{QStringLiteral("管理员"), true})); });
        std::printf("%-44s %8.3f s\n", "opening the restore window", s);
        delete w;
    }
    {
        frmabout *w = nullptr;
        const double s = timed([&] { opening(w = new frmabout); });
        std::printf("%-44s %8.3f s\n", "opening the about box", s);
        delete w;
    }
    if (frmAdvice::browserCanRun()) {
        // First opening of the feedback page (the browser module loaded with it), until a
        // local page has loaded.
        QFile page(QStringLiteral("advice.html"));
        page.open(QIODevice::WriteOnly);
        page.write("<html><body><h1>feedback</h1></body></html>");
        page.close();
        frmAdvice::address() = QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath());
        frmAdvice *w = nullptr;
        double shown = 0;
        const double loaded = timed([&] {
            QEventLoop loop;
            QElapsedTimer t;
            t.start();
            w = new frmAdvice;
            QObject::connect(w->browser, SIGNAL(loadFinished(bool)), &loop, SLOT(quit()));
            QTimer::singleShot(30000, &loop, &QEventLoop::quit);
            opening(w);
            shown = t.nsecsElapsed() / 1e9;
            loop.exec();
        });
        std::printf("%-44s %8.3f s (page loaded after %.3f s)\n", "first opening of the feedback page", shown, loaded);
        delete w;
        QFile::remove(QStringLiteral("advice.html"));
    }
    return 0;
}
