// Papers on a large fleet: the database in the current folder (the "fleet" sample) copied
// twice, one copy given COUNT papers of KB kilobytes each (default 20000 of 200 KB), the other
// none. Prints, from the same run: the program's start-up and the opening of 车辆登记 on both
// (medians, and their ratio), and the backup's time as the papers grow, per gigabyte.
// Usage: paperbench [COUNT [KB]]. Writes its copies into the current folder. Nothing is asserted.
#include "benchutil.h"
#include "connection.h"
#include "datamodule.h"
#include "frmcarsregister.h"
#include "paperstore.h"
#include "schemaupgrade.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

Connection *openIn(const QString &folder, const QString &name)
{
    auto *conn = new Connection(name);
    conn->setConnectionString(QLatin1String(frmdata::ConnectionString));
    QDir::setCurrent(folder);
    conn->open();
    return conn;
}

// 车辆登记 opened until its rows show, on the database in folder.
double openVehicles(const QString &folder)
{
    QDir::setCurrent(folder);
    frmdata data;
    QElapsedTimer clock;
    clock.start();
    auto *w = new frmcarsregister(data);
    w->show();
    while (!(data.qryCars.isOpen() && !data.loading())) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    delete w;
    return seconds;
}

// The papers, spread over the vehicles, each with a thumbnail as a photo gets one, added in
// four steps; the backup is timed after each.
void fillAndBackUp(const QString &with, const QString &without, int count, int kb)
{
    std::unique_ptr<Connection> conn(openIn(with, QStringLiteral("fill")));
    QStringList plates;
    {
        Statement st(conn->handle(), QStringLiteral("select 车牌号码 from 车辆登记"));
        while (st.step())
            plates << st.columnText(0);
    }
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(QColor(0x40, 0x70, 0xA0));
    QByteArray jpeg;
    {
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        photo.save(&b, "JPG");
    }
    papers::Incoming paper;
    paper.type = QStringLiteral("image/jpeg");
    paper.thumbnail = papers::thumbnail(jpeg, paper.type);
    paper.bytes = QByteArray(kb * 1024, Qt::Uninitialized);
    QRandomGenerator random(38);
    for (char &c : paper.bytes)
        c = char(random.bounded(256));

    auto backupOnce = [&](const QString &folder) {
        std::unique_ptr<Connection> c(openIn(folder, QStringLiteral("backup")));
        const QString target = folder + QStringLiteral("/backup.cars");
        QFile::remove(target);
        const double seconds = timed([&] { c->backupTo(target); });
        const double gb = QFileInfo(target).size() / 1073741824.0;
        QFile::remove(target);
        return std::pair{seconds, gb};
    };
    {
        const auto [seconds, gb] = backupOnce(without);
        std::printf("%-34s %8.3f GB %8.2f s %8.2f s/GB\n", "backup, no papers", gb, seconds, seconds / gb);
    }
    int added = 0;
    double filling = 0;
    for (int step = 1; step <= 4; ++step) {
        const int until = count * step / 4;
        filling += timed([&] {
            for (; added < until; ++added) {
                paper.name = QStringLiteral("扫描%1.jpg").arg(added);
                std::memcpy(paper.bytes.data(), &added, sizeof added); // each paper its own bytes
                papers::add(conn->handle(), {QStringLiteral("车辆登记"), plates[added % plates.size()]}, paper,
                            QStringLiteral("管理员"));
            }
        });
        const auto [seconds, gb] = backupOnce(with);
        char what[64];
        std::snprintf(what, sizeof what, "backup, %d papers", added);
        std::printf("%-34s %8.3f GB %8.2f s %8.2f s/GB\n", what, gb, seconds, seconds / gb);
    }
    conn.reset();
    std::printf("%-34s %8.2f s (%.1f papers/s)\n", "adding the papers", filling, count / filling);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // "again": the copies of an earlier run measured once more, without filling them anew.
    const bool again = argc > 1 && QByteArray(argv[1]) == "again";
    const int count = argc > 1 && !again ? std::atoi(argv[1]) : 20000;
    const int kb = argc > 2 ? std::atoi(argv[2]) : 200;
    const QString top = QDir::currentPath();
    const QString without = top + QStringLiteral("/papers-without"), with = top + QStringLiteral("/papers-with");
    for (const QString &folder : {without, with}) {
        if (again)
            break;
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        if (!QFile::copy(top + QStringLiteral("/cars.mdb"), folder + QStringLiteral("/cars.mdb"))) {
            std::fprintf(stderr, "no cars.mdb in %s\n", qPrintable(top));
            return 2;
        }
        std::unique_ptr<Connection> conn(openIn(folder, QStringLiteral("upgrade")));
        schemaupgrade::apply(conn->handle());
    }
    if (!again)
        std::printf("fleet cars.mdb: %.1f MB; papers: %d of %d KB\n", QFileInfo(top + QStringLiteral("/cars.mdb")).size() / 1048576.0,
                count, kb);

    for (const QString &folder : {without, with})
        std::printf("%s: %.1f MB\n", qPrintable(QFileInfo(folder).fileName()),
                    QFileInfo(folder + QStringLiteral("/cars.mdb")).size() / 1048576.0);
    if (!again)
        fillAndBackUp(with, without, count, kb);

    QList<double> startWith, startWithout, openWith, openWithout;
    for (int i = 0; i < 5; ++i) {
        startWith << runProgramIn(with, QCoreApplication::applicationDirPath() + QStringLiteral("/benchmarks")).main;
        startWithout << runProgramIn(without, QCoreApplication::applicationDirPath() + QStringLiteral("/benchmarks")).main;
    }
    for (int i = 0; i < 15; ++i) {
        openWith << openVehicles(with);
        openWithout << openVehicles(without);
    }
    QDir::setCurrent(top);
    std::printf("%-46s %8.3f s\n", "start -> main window, with papers (median of 5)", median(startWith));
    std::printf("%-46s %8.3f s\n", "start -> main window, without (median of 5)", median(startWithout));
    std::printf("%-46s %8.2f x\n", "ratio with / without", median(startWith) / median(startWithout));
    std::printf("%-46s %8.3f s\n", "车辆登记 opened, with papers (median of 15)", median(openWith));
    std::printf("%-46s %8.3f s\n", "车辆登记 opened, without (median of 15)", median(openWithout));
    std::printf("%-46s %8.2f x\n", "ratio with / without", median(openWith) / median(openWithout));
    return 0;
}
