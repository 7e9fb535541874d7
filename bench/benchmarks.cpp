// Prints the figures of the data layer, the list toolkit and the registers on a
// database in the current folder (the "fleet" sample data). Nothing is asserted.
#include "schemaupgrade.h"
#include "benchutil.h"
#include "datagrid.h"
#include "datamodule.h"
#include "filecheck.h"
#include "dataset.h"
#include "datetime.h"
#include "frmcarsadd.h"
#include "frmcarsregister.h"
#include "frmdriversregister.h"
#include "filterbar.h"
#include "frmaccident.h"
#include "frmaccidentadd.h"
#include "frmltcx.h"
#include "frmltdj.h"
#include "frmwarning.h"
#include "due.h"
#include "frmdue.h"
#include "frmbyjh.h"
#include "servicedue.h"
#include "feekinds.h"
#include "frmlogin.h"
#include "frmmain.h"
#include "frmfeequery.h"
#include "frmfeeregister.h"
#include "frmbglhyl.h"
#include "frmfeeall.h"
#include "feetotals.h"
#include "frmcdgl.h"
#include "overviewengine.h"
#include "keptsums.h"
#include "periodbar.h"
#include "frmhyltj.h"
#include "frmlctj.h"
#include "frmypjhyl.h"
#include "frmcldt.h"
#include "frmlcdj.h"
#include "frmmain.h"
#include "gridexport.h"
#include "importer.h"
#include "sheetreader.h"
#include "sqltranslate.h"
#include "testsupport.h"
#include "userstore.h"
#include "windows.h"
#include "connection.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QMdiArea>
#include <QToolButton>
#include <functional>
#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest/QTest>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QProcess>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <memory>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <thread>
#include <time.h>

namespace {

// Reads the VmHWM line of the kernel's /proc/self/status, the highest resident set size the
// process has reached, in kB. For the line "VmHWM:   123456 kB", mid(6) drops the tag, trimmed()
// drops the spaces, and the first space-separated token gives 123456. Callers divide by 1024 for
// MiB.
long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    // No error check: if the file cannot be opened, readAll() gives an empty array and the loop
    // below finds nothing.
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    // Reached when no VmHWM line was read, for example off Linux. The figures then print as 0
    // rather than stopping the run.
    return 0;
}

// Prints one figure with its label left-aligned in 58 columns and the seconds to three decimals in
// a 9-wide field, then the optional note. The lines that print MiB, ratios or counts use the same
// 58-wide label so their columns line up with these.
void row(const char *what, double seconds, const char *note = "")
{
    std::printf("%-58s %9.3f s %s\n", what, seconds, note);
}

// The whole program, as a user starts it, reporting on stdout when its main window and its
// login dialog first show and when every shared dataset holds its rows; it ends once the
// login dialog shows and everything is read, with its peak memory.
class ProgramWatch : public QObject {
public:
    // Installed on the whole application, so it sees the Show event of every widget. It always
    // returns false, so no event is swallowed and the watched program behaves as it would
    // unwatched.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // Only the first showing of a window is timed. Every other event passes straight through.
        if (event->type() != QEvent::Show)
            return false;
        // The flag keeps the report to the first frmmain shown; any later Show of it prints
        // nothing and starts no second poll.
        if (!m_main && qobject_cast<frmmain *>(object)) {
            m_main = true;
            // Seconds since m_clock was started, which main does just before installing this
            // filter. These are seconds since the watch began, not since the process was launched.
            std::printf("main %.3f\n", m_clock.nsecsElapsed() / 1e9);
            // Polled: the reading reports to nobody.
            auto *poll = new QTimer(this);
            // Each tick checks that the data module exists and has stopped loading. It prints the
            // time once and then stops the timer so no second line appears.
            connect(poll, &QTimer::timeout, this, [this, poll] {
                if (frmdata::instance() && !frmdata::instance()->loading()) {
                    std::printf("loaded %.3f\n", m_clock.nsecsElapsed() / 1e9);
                    poll->stop();
                }
            });
            // A 5 ms interval bounds the reported load time to within about 5 ms plus one turn of
            // the event loop.
            poll->start(5);
            // Kept so that the login branch can tell whether "loaded" has been printed yet.
            m_poll = poll;
        } else if (!m_login && qobject_cast<frmlogin *>(object)) {
            m_login = true;
            std::printf("login %.3f\n", m_clock.nsecsElapsed() / 1e9);
            // The peak below must include every dataset read, so the reading is brought to its end
            // here instead of waiting for the poll.
            frmdata::instance()->ensureAllLoaded();
            // A poll that is still active means "loaded" was never printed. It is printed now,
            // once the reading ended, so each run reports exactly one "loaded" line.
            if (m_poll->isActive())
                std::printf("loaded %.3f\n", m_clock.nsecsElapsed() / 1e9);
            std::printf("peak %ld\n", peakKiB());
            std::fflush(stdout);
            // std::_Exit ends the process at once, without destructors, atexit handlers or stream
            // flushing. The fflush just above is therefore what makes sure every printed figure
            // reaches the reader.
            std::_Exit(0);
        }
        return false;
    }
    // Public so that main can start it right before the filter is installed.
    QElapsedTimer m_clock;

private:
    // First frmmain Show already reported.
    bool m_main = false;
    // First frmlogin Show already reported. After this report the process ends.
    bool m_login = false;
    // The poll timer created at the main window's Show. It is owned by this object as the timer's
    // parent.
    QTimer *m_poll = nullptr;
};

// Every column of every row of a statement, read the cheapest way: what a load cannot beat.
int bareLoop(sqlite3 *db, const char *sql)
{
    // The prepare result is not checked: with a null statement, sqlite3_column_count gives 0 and
    // the first step does not return SQLITE_ROW, so the count is 0.
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    int rows = 0;
    // volatile forces every addition below to be stored, so the compiler cannot drop the column
    // reads as results nobody uses.
    volatile size_t sink = 0;
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            // Text is read as its length and first byte, so SQLite must produce the text itself
            // and not only its type. NULL costs nothing. Integers, floats and blobs all go through
            // the default branch as a double conversion.
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_TEXT: sink = sink + size_t(sqlite3_column_bytes(st, c)) + size_t(*sqlite3_column_text(st, c)); break;
            case SQLITE_NULL: break;
            default: sink = sink + size_t(sqlite3_column_double(st, c));
            }
        }
        ++rows;
    }
    sqlite3_finalize(st);
    // The number of rows stepped. The import section uses it as a plain row count with "select 1".
    return rows;
}

// The sqlite3 shell running one statement on cars.mdb, output to /dev/null.
double shellSeconds(const QString &sql)
{
    // The process object is built outside the timed span, so only the start, the shell's run and
    // the wait are counted.
    QProcess p;
    // Output goes to the null device, so the time of writing to a terminal or pipe reader does not
    // enter the figure. The shell still formats every value.
    p.setStandardOutputFile(QProcess::nullDevice());
    return timed([&] {
        // The statement is the shell's second argument: it runs it against cars.mdb in the current
        // folder and exits.
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("cars.mdb"), sql});
        p.waitForFinished(-1);
    });
}

// How many rows a table holds.
int countRows(Connection &conn, const QString &table)
{
    // A throwaway dataset on the given connection. It is destroyed on return.
    Dataset all(&conn, QStringLiteral("bench"));
    all.setSql(QStringLiteral("select count(*) from ") + table);
    all.open();
    // The single row holds count(*) in field 0.
    return all.field(0).value().toInt();
}

// One statement grouping the nine kinds' sums of a period by plate: the barest reference
// for the expense totals, on either engine.
QString groupedTotalsSql(const QDate &from, const QDate &to)
{
    // The nine expense tables. The list below gives each one's summed column at the same index, so
    // the two lists must keep the same order and length.
    const QStringList tables{"维修费用", "燃料费用", "洗车费用", "养路费用", "停车费用",
                             "保险费用", "年审费用", "路桥费用", "其它费用"};
    const QStringList summed{"合计", "金额", "合计金额", "金额", "合计金额", "金额", "金额", "费用金额", "费用金额"};
    QStringList parts, sums;
    // For kind k, the select lists nine columns k0..k8. Only column k carries that table's amount;
    // the others are typed nulls. For k = 1 the list reads "cast(null as double precision) as
    // k0,金额 as k1,cast(null …) as k2…". The union all then stacks all kinds under the same nine
    // columns, and sum(kj) adds only kind j's amounts, because sum skips nulls.
    for (int k = 0; k < tables.size(); ++k) {
        QStringList cols;
        for (int j = 0; j < tables.size(); ++j)
            cols << (j == k ? summed[k] : QStringLiteral("cast(null as double precision)")) + QStringLiteral(" as k%1").arg(j);
        // The dates are inlined as day numbers from days::fromDate rather than bound. The finished
        // text can then be handed as is to the sqlite3 shell or psql, which take no parameters.
        parts << QStringLiteral("select 车牌号码,%1 from %2 where 日期 between %3 and %4")
                     .arg(cols.join(QLatin1Char(',')), tables[k])
                     .arg(days::fromDate(from))
                     .arg(days::fromDate(to));
        sums << QStringLiteral("sum(k%1)").arg(k);
    }
    // The outer filter keeps only plates present in 车辆登记, so expense rows of unregistered plates
    // add to no total.
    return QStringLiteral("select 车牌号码,%1 from (%2) as t where 车牌号码 in (select 车牌号码 from 车辆登记) group by 车牌号码")
        .arg(sums.join(QLatin1Char(',')), parts.join(QStringLiteral(" union all ")));
}

// The expense register opened with one tab active, as the user sees it: when that tab's
// rows are on screen, when every list is read, and the longest the window did not answer
// meanwhile (one turn of its event loop).
struct RegisterOpening {
    // All in seconds from the window's creation. longestStall is the widest gap between two turns
    // of the loop in openRegister.
    double activeShown = 0, allRead = 0, longestStall = 0;
};

RegisterOpening openRegister(frmdata &data, int tab)
{
    // Fresh figures. activeShown stays 0 until the active tab's dataset is open, which the loop
    // below relies on.
    RegisterOpening o;
    QElapsedTimer clock;
    clock.start();
    // Created on the heap and deleted at the end, so the window's closing happens after allRead is
    // taken and is not part of any figure.
    auto *w = new frmfeeregister(data);
    // The tab is chosen before show(), so the first showing is already on that tab, as when the
    // register opens on it.
    w->tabs()->setCurrentIndex(tab);
    w->show();
    // The dataset behind the chosen tab's kind. Its open state marks when that tab's rows exist.
    Dataset &active = feeKinds()[tab].datasetOf(data);
    // Each pass runs one round of events and measures the time since the previous pass. That gap
    // is how long the window could not answer. The 200 µs sleep is part of every gap, so the
    // smallest possible stall is about 0.2 ms.
    for (qint64 last = clock.nsecsElapsed();;) {
        QApplication::processEvents();
        const qint64 now = clock.nsecsElapsed();
        o.longestStall = std::max(o.longestStall, (now - last) / 1e9);
        last = now;
        // The zero test makes this fire once. The forced repaint paints the rows immediately, so
        // the time includes the first painting, not just the data being ready.
        if (o.activeShown == 0 && active.isOpen()) {
            w->grid()->view()->viewport()->repaint();
            o.activeShown = clock.nsecsElapsed() / 1e9;
        }
        // The loop ends when the data module has nothing left to read and the active dataset is
        // open. Checking only one of the two could stop early.
        if (!data.loading() && active.isOpen())
            break;
        // Keeps the loop from spinning a whole processor core while the reading runs, which would
        // slow the very reading being timed.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Taken before the delete below, so destroying the window is not counted.
    o.allRead = clock.nsecsElapsed() / 1e9;
    delete w;
    return o;
}

// The first paint of a list with rows after a click: what a user waits for.
class FirstRowsPainted : public QObject {
public:
    // Installed on the application, so it sees the paint event of every widget.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // Only the first qualifying paint after after() resets m_at is recorded; later paints
        // leave the time alone.
        if (m_at == 0 && event->type() == QEvent::Paint) {
            // The painted object must be the viewport of an item view whose model already has rows
            // and which is visible. This excludes headers, frames, empty lists and hidden views.
            if (auto *view = qobject_cast<QAbstractItemView *>(object->parent());
                view && view->viewport() == object && view->model() && view->model()->rowCount() > 0 && view->isVisible())
                m_at = m_clock.nsecsElapsed() / 1e9;
        }
        return false;
    }
    // Runs press and turns the event loop until some list with rows has been painted.
    double after(const std::function<void()> &press)
    {
        // Reset, so an earlier measurement cannot end the wait at once.
        m_at = 0;
        // Started before press() runs, so the click's own handling is part of the figure.
        m_clock.start();
        press();
        // Events are processed for up to 5 ms per call until a list with rows has painted. The 60
        // s cap keeps a window that never shows rows from hanging the run; the result is then 0.
        while (m_at == 0 && m_clock.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        return m_at;
    }

private:
    QElapsedTimer m_clock;
    double m_at = 0;
};

// "查询" of the expense totals until the result shows, the window's event loop turning meanwhile.
double runTotals(frmfeeall &w)
{
    // Times the click, the whole computation and the painting of its result.
    return timed([&] {
        w.queryButton()->click();
        // WaitForMoreEvents sleeps until something arrives instead of spinning, so the wait takes
        // no processor time from the computation.
        while (w.running())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // One more round handles what was posted as the computation ended, so the result's display
        // falls inside the timed span.
        QApplication::processEvents();
    });
}

// The floor of the expense totals: a bare loop through SQLite adding up the nine summed
// columns of a period's rows, read from each kind's plate, date and amount index.
double bareTotals(sqlite3 *db, const QDate &from, const QDate &to)
{
    // volatile so that the per-kind sums are really stored and the loops cannot be dropped.
    volatile double sink = 0;
    for (const FeeKindInfo &kind : feeKinds()) {
        // For table T summed over column C, this reads "select C from T indexed by T_车牌日期C where
        // +日期 between ? and ?". INDEXED BY makes SQLite use that named index or fail. The unary
        // plus on 日期 stops the range from choosing a different index on the date, so every kind is
        // read through its plate, date and amount index.
        const QByteArray sql = QStringLiteral("select %2 from %1 indexed by %1_车牌日期%2 where +日期 between ? and ?")
                                   .arg(kind.table, kind.summedColumn)
                                   .toUtf8();
        sqlite3_stmt *st = nullptr;
        // A failing prepare, such as a missing named index, prints SQLite's message and returns 0
        // at once. The timed figure then covers only the kinds read before it.
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql.constData(), sqlite3_errmsg(db));
            return 0;
        }
        // Day numbers from days::fromDate bound as doubles, the same values groupedTotalsSql
        // inlines as text.
        sqlite3_bind_double(st, 1, days::fromDate(from));
        sqlite3_bind_double(st, 2, days::fromDate(to));
        double sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            sum += sqlite3_column_double(st, 0);
        sink = sink + sum;
        sqlite3_finalize(st);
    }
    // The nine kinds' sums added together. The return value gives the work a visible result.
    return sink;
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets every window be created, shown and painted without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // stdout is unbuffered, so each figure appears as soon as it is printed, even if a later
    // section stops or hangs the run.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // Five runs per figure. Most figures are reported as the median of these.
    const int runs = 5;
    // One section alone when named: data, grid, export, xlsx, registers, fees, usage, tires,
    // reminders, statistics, clicks; apart: startup, program, server, load, growth FOLDER...; "users" only
    // when named.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // With no argument every section named here runs. With one, only the section of that name
    // runs. "program", "users", "server", "growth" and "load" are matched by exact name further
    // down, so no argument never starts those.
    auto section = [&](const char *name) { return only.isEmpty() || only == QLatin1String(name); };

    // "program": the program itself, watched (see ProgramWatch).
    if (only == QLatin1String("program")) {
        // The watch lives until runProgram ends. It ends the process itself with _Exit once the
        // login dialog shows.
        ProgramWatch watch;
        watch.m_clock.start();
        app.installEventFilter(&watch);
        // The benchmark becomes the program. Nothing after this runs in "program" mode.
        return runProgram(app);
    }

    // Start-up of the whole program, as separate processes: on the fleet database in the
    // current folder and on the delivered empty one, alternately in the same run.
    if (only == QLatin1String("startup") || only.isEmpty()) {
        // A temporary folder removed when this block ends. It holds the copy of the delivered
        // database.
        QTemporaryDir empty;
        // Without its database the program would wait on its error message for ever.
        const QString delivered = QCoreApplication::applicationDirPath() + QStringLiteral("/cars.mdb");
        // Missing delivered file: exit code 2 with the hint, rather than starting a program that
        // would wait on its error message.
        if (!QFile::copy(delivered, empty.filePath(QStringLiteral("cars.mdb")))) {
            std::fprintf(stderr, "no delivered empty database at %s (tools/setup.sh makes it)\n", qPrintable(delivered));
            return 2;
        }
        QList<double> fleetMain, fleetLogin, fleetLoaded, emptyMain, emptyLogin;
        double fleetPeak = 0, emptyPeak = 0;
        // Fleet and empty runs alternate three times, so a slow spell of the machine falls on both
        // sides instead of on one.
        for (int i = 0; i < 3; ++i) {
            // This same executable is started as a separate process in the given folder. Each
            // ProgramRun brings back its main-window, login, loaded and peak figures.
            const ProgramRun f = runProgramIn(QDir::currentPath(), QCoreApplication::applicationFilePath());
            const ProgramRun e = runProgramIn(empty.path(), QCoreApplication::applicationFilePath());
            fleetMain << f.main;
            fleetLogin << f.login;
            fleetLoaded << f.loaded;
            emptyMain << e.main;
            emptyLogin << e.login;
            // Peaks are the maximum over the runs, not a median: the highest memory any start
            // reached.
            fleetPeak = std::max(fleetPeak, f.peakMiB);
            emptyPeak = std::max(emptyPeak, e.peakMiB);
        }
        row("program start -> main window, fleet (median of 3)", median(fleetMain));
        row("program start -> main window, empty database (median of 3)", median(emptyMain));
        // For example, 0.9 s for the fleet against 0.3 s empty prints 3.00 x: the start costs
        // three times as much on the sample data.
        std::printf("%-58s %9.2f x\n", "ratio fleet / empty", median(fleetMain) / median(emptyMain));
        row("program start -> every shared dataset read, fleet", median(fleetLoaded));
        row("program start -> login dialog, fleet (median of 3)", median(fleetLogin));
        row("program start -> login dialog, empty database (median of 3)", median(emptyLogin));
        std::printf("%-58s %9.1f MiB\n", "peak memory after login, fleet (all read)", fleetPeak);
        std::printf("%-58s %9.1f MiB\n", "peak memory after login, empty database", emptyPeak);
        // The page check that follows the start in the background: a private copy read in
        // small steps, then the quick check of it, against the shell's quick check in place.
        const double pageCheck = timed([] { FileCheck::checkPages(QDir::current().absoluteFilePath(QStringLiteral("cars.mdb"))); });
        // The shell's quick_check on the file in place, as the reference for the page check timed
        // just above.
        const double shellCheck = shellSeconds(QStringLiteral("pragma quick_check"));
        row("page check of the fleet after start (background)", pageCheck);
        row("sqlite3 shell, pragma quick_check in place", shellCheck);
        std::printf("%-58s %9.2f x\n", "ratio page check / shell", pageCheck / shellCheck);
        // With "startup" named, the run stops here. With no argument it goes on to the other
        // sections.
        if (!only.isEmpty())
            return 0;
    }

    // "users": a login against its stored hash, and the first login of a plain password (which
    // writes the hash), on a fresh delivered database, against the plain-text comparison the
    // login used to make with the same query in the same run.
    if (only == QLatin1String("users")) {
        // Set up as the "users" comment above describes, and kept alive for the whole section.
        TestDatabase db;
        Connection conn(QStringLiteral("bench"));
        // The program's own connection string, so the store works on the same database the login
        // uses.
        conn.setConnectionString(QLatin1String(frmdata::ConnectionString));
        UserStore store(conn);
        const QString name = QStringLiteral("管理员"), password = QLatin1String(frmlogin::AdminInitialPassword);
        QList<double> plain, first, later;
        for (int i = 0; i < runs; ++i) {
            // Clearing the stored hashes and putting the plain password back before every run
            // brings the tables to the state before any first login. Each "first" figure is then a
            // real first login, one that writes a hash.
            conn.execute(QStringLiteral("delete from 用户口令"));
            conn.execute(QStringLiteral("update 工作人员 set 操作密码=:p1"), {{QStringLiteral("p1"), password}});
            // The reference: a select of the staff row and a plain string comparison of 操作密码 with
            // the password.
            plain << timed([&] {
                Dataset q(&conn, QStringLiteral("login"));
                q.setSql(QStringLiteral("select * from 工作人员 where 职员姓名=:p1"));
                q.setParam(QStringLiteral("p1"), name);
                q.open();
                // Any failed comparison aborts the run, so a broken setup cannot produce a fast
                // but meaningless figure.
                if (q.fieldByName(QStringLiteral("操作密码")).asString() != password)
                    std::abort();
            });
            // Runs right after the reset, so this is the first login of the plain password.
            first << timed([&] {
                if (!store.checkPassword(name, password))
                    std::abort();
            });
            // The hash written by the call just before is now stored, so this measures verifying a
            // hash.
            later << timed([&] {
                if (!store.checkPassword(name, password))
                    std::abort();
            });
        }
        row("login, plain-text comparison (reference, median)", median(plain));
        row("first login: plain checked, hash written (median)", median(first));
        row("later login: hash verified (median)", median(later));
        // Printed without decimals, as the ratio is expected in whole multiples.
        std::printf("%-58s %9.0f x\n", "ratio later login / plain comparison", median(later) / median(plain));
        return 0;
    }

    // "server": the fleet in the current folder copied onto the private PostgreSQL server
    // that tools/pgserver.sh starts (VIZUVU_PG), then the same work on both engines, each
    // against the barest reference on its engine in the same run.
    if (only == QLatin1String("server")) {
        // Only checked for being set; an empty value stops the section with exit code 2 and the
        // usage hint.
        const QString maintenance = qEnvironmentVariable("VIZUVU_PG");
        if (maintenance.isEmpty()) {
            std::fprintf(stderr, "run beside a server: tools/pgserver.sh build/bin/benchmarks server\n");
            return 2;
        }
        // "server maintenance": the maintenance figures alone, from a copy of the fleet that keeps
        // the vehicles, their plans, services, readings, trips and repairs and leaves out the other
        // expense kinds, the status board and the tire register, which those statements never read.
        const bool maintenanceOnly = argc > 2 && QLatin1String(argv[2]) == QLatin1String("maintenance");
        // Made in both modes, but used only for the subset.
        QTemporaryDir subset;
        if (maintenanceOnly) {
            const QString copied = subset.filePath(QStringLiteral("cars.mdb"));
            if (!QFile::copy(QDir::current().absoluteFilePath(QStringLiteral("cars.mdb")), copied)) {
                std::fprintf(stderr, "no cars.mdb in the current folder\n");
                return 2;
            }
            // The tables emptied in the subset: cldt, ltdj and every expense kind but Fix.
            QStringList left{QStringLiteral("cldt"), QStringLiteral("ltdj")};
            for (const FeeKindInfo &kind : feeKinds())
                if (kind.kind != FeeKind::Fix)
                    left << kind.table;
            // Their kept sums' triggers go first: the rows leave at once, not a month at a time.
            QStringList script{QStringLiteral("begin")};
            // For each table, its three kept-sum triggers (增, 删, 改) are dropped, then its rows are
            // deleted, then its rows in the kept sums table whose 种类 names it.
            for (const QString &table : std::as_const(left)) {
                for (const char *suffix : {"增", "删", "改"})
                    script << QStringLiteral("drop trigger if exists %1_月度合计_%2").arg(table, QString::fromUtf8(suffix));
                script << QStringLiteral("delete from %1").arg(table)
                       << QStringLiteral("delete from %1 where 种类 = '%2'").arg(keptsums::ExpenseSums, table);
            }
            // The whole script is one transaction, so a failure partway leaves the copied file as
            // it was.
            script << QStringLiteral("commit");
            sqlite3 *raw = nullptr;
            sqlite3_open(copied.toUtf8().constData(), &raw);
            char *error = nullptr;
            // sqlite3_exec runs the ';'-joined statements in order and stops at the first error,
            // which is printed before exiting with code 1.
            if (sqlite3_exec(raw, script.join(QLatin1Char(';')).toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
                std::fprintf(stderr, "cannot make the subset: %s\n", error);
                return 1;
            }
            sqlite3_close(raw);
            // From here on, "cars.mdb" in the current folder means the subset, for copydb and for
            // the file connection alike.
            QDir::setCurrent(subset.path());
        }
        ServerDatabase server;
        const QString bin = QCoreApplication::applicationDirPath();
        QProcess copy;
        copy.setStandardOutputFile(QProcess::nullDevice());
        const double copySeconds = timed([&] {
            // The copydb tool next to this executable copies the current folder's cars.mdb onto
            // the server at server.uri(). Its start and run are timed as a whole.
            copy.start(bin + QStringLiteral("/copydb"), {QDir::current().absoluteFilePath(QStringLiteral("cars.mdb")), server.uri()});
            copy.waitForFinished(-1);
        });
        // A failed copy ends the section with copydb's error text: comparing engines over
        // different data would mean nothing.
        if (copy.exitCode() != 0) {
            std::fprintf(stderr, "copydb failed: %s\n", copy.readAllStandardError().constData());
            return 1;
        }
        row("copydb of the fleet, one transaction", copySeconds);
        Connection onFile(QStringLiteral("file")), onServer(QStringLiteral("server"));
        useDatabase(onFile, QString());
        useDatabase(onServer, server.uri());
        // The subset's sizes, printed so the maintenance figures can be read against what they
        // worked through.
        if (maintenanceOnly)
            std::printf("%-58s %d plans, %d trips, %d repairs\n", "maintenance subset of the fleet",
                        countRows(onFile, QStringLiteral("保养计划")), countRows(onFile, QStringLiteral("使用记录")),
                        countRows(onFile, QStringLiteral("维修费用")));
        qint64 rows = 0;
        int tables = 0, equal = 0;
        // Every required table except the security table is compared. A table counts as equal only
        // if both digests match and both row counts match.
        for (const QString &table : Connection::requiredTables()) {
            if (table == QString::fromUtf8(Connection::SecurityTable))
                continue;
            qint64 fileRows = 0, serverRows = 0;
            const bool same = tableDigest(onFile, table, &fileRows) == tableDigest(onServer, table, &serverRows)
                              && fileRows == serverRows;
            ++tables;
            equal += same ? 1 : 0;
            // The rows are counted from the file side, so the total shows how much the copy had to
            // carry.
            rows += fileRows;
        }
        std::printf("%-58s %d of %d tables, %lld rows\n", "row counts and checksums equal on both sides", equal, tables,
                    static_cast<long long>(rows));

        // The 200,000 rows of repairs as the shared dataset reads them, against psql copying
        // the same statement to /dev/null.
        auto psqlSeconds = [&](const QString &sql) {
            QProcess p;
            p.setStandardOutputFile(QProcess::nullDevice());
            return timed([&] {
                p.start(QStringLiteral("psql"), {QStringLiteral("-qX"), server.uri(), QStringLiteral("-c"), sql});
                p.waitForFinished(-1);
            });
        };
        QList<double> ours, psql, onFileSeconds;
        // Server, psql and file runs alternate within each run, so drift in the machine's load
        // touches all three alike.
        for (int i = 0; i < runs; ++i) {
            ours << timed([&] {
                Dataset ds(&onServer, QStringLiteral("qryfeefix"));
                ds.setSql(QStringLiteral("select * from 维修费用 order by 日期"));
                ds.open();
            });
            // COPY … TO STDOUT makes the server stream the rows as plain text, the cheapest way
            // psql has to bring them all to the client.
            psql << psqlSeconds(QStringLiteral("copy (select * from 维修费用 order by 日期) to stdout"));
            onFileSeconds << timed([&] {
                Dataset ds(&onFile, QStringLiteral("qryfeefix"));
                ds.setSql(QStringLiteral("select * from 维修费用 order by 日期"));
                ds.open();
            });
        }
        std::printf("%-58s %9.3f s, psql copy %.3f s, ratio %.2f\n", "load 维修费用 200,000 rows from the server (median)",
                    median(ours), median(psql), median(ours) / median(psql));
        row("load 维修费用 200,000 rows from the file (median)", median(onFileSeconds));

        // The due reminders' count the login runs, on the server against psql running it.
        {
            const QDate today = QDate::currentDate();
            QString countText = sqltranslate::translate(reminders::countSql(), db::Dialect::PostgreSQL).sql;
            // psql binds no parameters, so :today becomes the literal day number. 'g' with 17
            // significant digits writes the double exactly as the bound value would be.
            countText.replace(QStringLiteral(":today"), QString::number(days::fromDate(today), 'g', 17));
            QList<double> count, countPsql, countFile;
            for (int i = 0; i < runs; ++i) {
                // The server figure and the file figure use the same counting function and the
                // same day, so only the engine differs.
                count << timed([&] { reminders::countDue(onServer, today); });
                countPsql << psqlSeconds(countText);
                countFile << timed([&] { reminders::countDue(onFile, today); });
            }
            std::printf("%-58s %9.3f s, psql %.3f s, ratio %.2f\n", "count of due reminders on the server (median)",
                        median(count), median(countPsql), median(count) / median(countPsql));
            row("count of due reminders on the file (median)", median(countFile));
        }
        // The due maintenance items: the count and the listed rows, on the server against psql.
        {
            const QDate today = QDate::currentDate();
            const auto psqlText = [&](const QString &sql) {
                QString text = sqltranslate::translate(sql, db::Dialect::PostgreSQL).sql;
                // The same translation and substitution as for the reminders' count, used for the
                // count and for the due rows.
                return text.replace(QStringLiteral(":today"), QString::number(days::fromDate(today), 'g', 17));
            };
            const QString countText = psqlText(maintenance::countSql()), rowsText = psqlText(maintenance::dueRowsSql());
            QList<double> count, countPsql, rowsServer, rowsPsql;
            for (int i = 0; i < runs; ++i) {
                count << timed([&] { maintenance::countDue(onServer, today); });
                countPsql << psqlSeconds(countText);
                // The due rows as the program reads them, through a dataset with today bound as a
                // day number.
                rowsServer << timed([&] {
                    Dataset q(&onServer, QStringLiteral("bench"));
                    q.setSql(maintenance::dueRowsSql());
                    q.setParam(QStringLiteral("today"), days::fromDate(today));
                    q.open();
                });
                // The listed rows wrapped in COPY so that psql streams them like the repair load
                // above.
                rowsPsql << psqlSeconds(QStringLiteral("copy (%1) to stdout").arg(rowsText));
            }
            std::printf("%-58s %9.3f s, psql %.3f s, ratio %.2f\n", "count of due maintenance items on the server (median)",
                        median(count), median(countPsql), median(count) / median(countPsql));
            std::printf("%-58s %9.3f s, psql copy %.3f s, ratio %.2f\n", "due maintenance rows on the server (median)",
                        median(rowsServer), median(rowsPsql), median(rowsServer) / median(rowsPsql));
            // 到期提醒 read on the server, against the same on the file.
            QList<double> popUpServer, popUpFile;
            for (int i = 0; i < runs; ++i) {
                popUpServer << timed([&] {
                    // The window gets a clock that always answers the same day, so server and file
                    // runs list the same due items.
                    frmdue w(onServer, [today] { return today; });
                    w.reload();
                });
                popUpFile << timed([&] {
                    frmdue w(onFile, [today] { return today; });
                    w.reload();
                });
            }
            std::printf("%-58s %9.3f s, file %.3f s, ratio %.2f\n", "read 到期提醒 with the maintenance rows, server (median)",
                        median(popUpServer), median(popUpFile), median(popUpServer) / median(popUpFile));
        }
        // The maintenance subset stops here: the start-ups and the registers below would read
        // tables it emptied.
        if (maintenanceOnly)
            return 0;

        // Start-up to the main window and until every shared dataset is read, the program
        // on the server (database.conf) and on the file, alternately.
        QTemporaryDir seat;
        {
            // The file is written and closed before any start, since the program is started in
            // this folder and reads it from there.
            QFile conf(seat.filePath(QStringLiteral("database.conf")));
            conf.open(QIODevice::WriteOnly);
            // The server's URI followed by a newline, as the file's only line.
            conf.write(server.uri().toUtf8() + '\n');
        }
        QList<double> serverMain, serverLoaded, fileMain, fileLoaded;
        // Server and file starts alternate, three of each.
        for (int i = 0; i < 3; ++i) {
            const ProgramRun sv = runProgramIn(seat.path(), QCoreApplication::applicationFilePath());
            const ProgramRun fl = runProgramIn(QDir::currentPath(), QCoreApplication::applicationFilePath());
            serverMain << sv.main;
            serverLoaded << sv.loaded;
            fileMain << fl.main;
            fileLoaded << fl.loaded;
        }
        row("program start -> main window, server (median of 3)", median(serverMain));
        row("program start -> main window, file (median of 3)", median(fileMain));
        std::printf("%-58s %9.2f x\n", "ratio server / file", median(serverMain) / median(fileMain));
        row("program start -> every shared dataset read, server", median(serverLoaded));
        row("program start -> every shared dataset read, file", median(fileLoaded));

        // The expense register and the expense totals of three years on the server, against
        // one GROUP BY in psql and against the same work on the file, in the same run.
        const QString previous = QDir::currentPath();
        // The totals cover the three years up to today.
        const QDate today = QDate::currentDate(), from = today.addYears(-3);
        struct Figures {
            QList<double> shown, all, totals;
        };
        // Each run opens the register on its first tab, then the totals window with its start date
        // moved back. One round of events lets the date change take effect before the timed click.
        auto measure = [&](frmdata &data, Figures &f) {
            for (int i = 0; i < runs; ++i) {
                const RegisterOpening o = openRegister(data, 0);
                f.shown << o.activeShown;
                f.all << o.allRead;
                frmfeeall w(data);
                w.show();
                w.startDate()->setDate(from);
                QApplication::processEvents();
                f.totals << runTotals(w);
            }
        };
        Figures onServerFigures, onFileFigures;
        QList<double> reference;
        // The server's data module is built while the seat folder, the one with database.conf, is
        // current.
        QDir::setCurrent(seat.path());
        {
            // Destroyed at the block's end, before the current folder goes back, so the two data
            // modules never exist at the same time.
            frmdata onSeat;
            measure(onSeat, onServerFigures);
            // The psql reference is one grouped statement over the same three years.
            const QString grouped = groupedTotalsSql(from, today);
            for (int i = 0; i < runs; ++i)
                reference << psqlSeconds(grouped);
        }
        // Back to the fleet's folder, so the next data module reads the file.
        QDir::setCurrent(previous);
        {
            frmdata onTheFile;
            measure(onTheFile, onFileFigures);
        }
        // Each line gives the server's median, the file's median, and server over file.
        auto compare = [](const char *what, const QList<double> &server, const QList<double> &file) {
            std::printf("%-58s %9.3f s, file %.3f s, ratio %.2f\n", what, median(server), median(file),
                        median(server) / median(file));
        };
        compare("register: active tab's rows shown, server (median)", onServerFigures.shown, onFileFigures.shown);
        compare("register: all nine lists read, server (median)", onServerFigures.all, onFileFigures.all);
        compare("费用合计 查询 on the server, 3 years (median)", onServerFigures.totals, onFileFigures.totals);
        std::printf("%-58s %9.3f s, ratio server / psql %.2f\n", "psql, one GROUP BY of the nine kinds (median)",
                    median(reference), median(onServerFigures.totals) / median(reference));
        return 0;
    }

    // "growth": on each database folder named after it (the office sample, the fleet, the city),
    // the start-up, the registers, the totals, 车队概览 and the due counts, each with the rows it
    // works through, so what grows faster than its rows shows; a table at the end puts each
    // figure's growth beside its rows' from one size to the next. The register and the totals
    // are also set against their bare references on the same file. The first start on an older
    // file adds the totals' indexes to it; that one-time cost is timed on a copy.
    if (only == QLatin1String("growth")) {
        // Every database folder below is resolved against this folder, and the run returns here
        // after each one.
        const QString previous = QDir::currentPath();
        // Three runs per figure here, fewer than elsewhere, since the largest folders take long
        // per run.
        const int growthRuns = 3;
        // GROWTH_QUICK: only what reads little (车队概览 from the sums, the due counts), without
        // the start-ups and the data module that read every expense row.
        const bool quick = !qEnvironmentVariableIsEmpty("GROWTH_QUICK");
        struct Figure {
            QString label;
            double rows = 0, seconds = 0;
        };
        // QHash keeps no order, so the figures' names are also listed in the order they first
        // appeared, and the final table follows that order.
        QStringList order;
        QHash<QString, QList<Figure>> figures;
        QString label;
        // Records a figure under the current folder's label and prints it with the rows it worked
        // through.
        auto note = [&](const char *what, double rows, double seconds) {
            const QString name = QString::fromUtf8(what);
            if (!figures.contains(name))
                order << name;
            // One Figure per folder for each name, in the folders' order, which the final table
            // compares pairwise.
            figures[name] << Figure{label, rows, seconds};
            std::printf("  %-56s %9.4f s, %12.0f rows\n", what, seconds, rows);
        };
        // The time this thread spent on the processor, its own and the kernel's on its behalf:
        // what a figure costs whatever else the machine runs meanwhile, where the wall clock
        // also counts the waits for a processor other work holds.
        auto cpuTimed = [](const auto &work) {
            timespec start{}, end{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
            work();
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
            // The nanosecond difference may be negative; added to the whole seconds it still gives
            // the span. From 1.9 s to 2.1 s: (2 − 1) + (0.1e9 − 0.9e9)/1e9 = 1 − 0.8 = 0.2 s.
            return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
        };
        // Every argument after "growth" names a database folder. Each is measured in turn,
        // smallest first if given so.
        for (int a = 2; a < argc; ++a) {
            const QString folder = QDir(previous).absoluteFilePath(QString::fromLocal8Bit(argv[a]));
            // The folder's last name labels its figures in the final table.
            label = QFileInfo(folder).fileName();
            std::printf("%s\n", qPrintable(folder));
            // Setting GROWTH_NO_UPGRADE_STEP skips the timing of the one-time index step.
            const bool upgradeStep = qEnvironmentVariableIsEmpty("GROWTH_NO_UPGRADE_STEP");
            if (upgradeStep) {
                // The copy sits in a temporary folder under the starting folder and is removed
                // with it when this block ends.
                QTemporaryDir copy(QDir(previous).absoluteFilePath(QStringLiteral("growth-XXXXXX")));
                QFile::copy(folder + QStringLiteral("/cars.mdb"), copy.filePath(QStringLiteral("cars.mdb")));
                // Owner read and write, so the copy can be changed even when the folder's file is
                // read-only.
                QFile::setPermissions(copy.filePath(QStringLiteral("cars.mdb")), QFile::ReadOwner | QFile::WriteOwner);
                Connection c(QStringLiteral("upgrade"));
                // The copy's folder becomes current before the connection is set up, so this
                // connection works on the copy and not on the folder's own file.
                QDir::setCurrent(copy.path());
                c.setConnectionString(QLatin1String(frmdata::ConnectionString));
                const QString drop = QStringLiteral("drop index if exists ");
                // Every index step's index is dropped first, so the timed apply has to build them
                // all again, as on an older file.
                for (const schemaupgrade::Step &step : schemaupgrade::steps())
                    if (step.kind == schemaupgrade::Step::Kind::Index)
                        c.execute(drop + step.name);
                row("  one-time start-up step: the nine totals indexes made", timed([&] { schemaupgrade::apply(c.handle()); }));
                // Back before the measured folder is entered.
                QDir::setCurrent(previous);
            }
            QDir::setCurrent(folder);
            // recent is 29 days back, so with today included the short period covers 30 days. from
            // is three years back.
            const QDate today = QDate::currentDate(), from = today.addYears(-3), recent = today.addDays(-29);
            sqlite3 *raw = nullptr;
            // A second, read-only connection for counting rows and for the bare references.
            sqlite3_open_v2("cars.mdb", &raw, SQLITE_OPEN_READONLY, nullptr);
            auto count = [&](const QString &sql) {
                sqlite3_stmt *st = nullptr;
                sqlite3_prepare_v2(raw, sql.toUtf8().constData(), -1, &st, nullptr);
                // -1 when the step yields no row, for example when the statement could not be
                // prepared.
                const double n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_double(st, 0) : -1;
                sqlite3_finalize(st);
                return n;
            };
            auto rowsBetween = [&](const QDate &first, const QDate &last) {
                // Rows of all nine kinds dated within the period, both ends included.
                double n = 0;
                for (const FeeKindInfo &kind : feeKinds())
                    n += count(QStringLiteral("select count(*) from %1 where 日期 between %2 and %3")
                                   .arg(kind.table)
                                   .arg(days::fromDate(first))
                                   .arg(days::fromDate(last)));
                return n;
            };
            double allRows = 0;
            for (const FeeKindInfo &kind : feeKinds())
                allRows += count(QStringLiteral("select count(*) from ") + kind.table);
            const double vehicles = count(QStringLiteral("select count(*) from 车辆登记"));
            const double trips = count(QStringLiteral("select count(*) from 使用记录"));
            std::printf("  %.0f vehicles, %.0f expense rows, %.0f trips, %.0f MB\n", vehicles, allRows, trips,
                        QFileInfo(QStringLiteral("cars.mdb")).size() / 1e6);

            // The start-up as whole processes: the main window, and every shared dataset read.
            if (!quick) {
                QList<double> mainShown, loaded;
                double peak = 0;
                for (int i = 0; i < growthRuns; ++i) {
                    const ProgramRun r = runProgramIn(folder, QCoreApplication::applicationFilePath());
                    mainShown << r.main;
                    loaded << r.loaded;
                    peak = std::max(peak, r.peakMiB);
                }
                note("start-up: main window (median)", vehicles, median(mainShown));
                note("start-up: every shared dataset read (median)", allRows + vehicles, median(loaded));
                // The highest of the runs' peaks.
                std::printf("  %-56s %9.1f MiB\n", "start-up: peak memory after login", peak);
            }

            // A full data module only outside quick mode. Quick mode works on a plain connection
            // with the program's connection string instead.
            std::unique_ptr<frmdata> grown;
            Connection plain(QStringLiteral("growth"));
            if (quick)
                plain.setConnectionString(QLatin1String(frmdata::ConnectionString));
            else
                grown = std::make_unique<frmdata>();
            // Every figure below uses this connection, whichever mode is on.
            Connection &conn = quick ? plain : grown->adoConn;
            // The repair rows the data module holds, set as the rows of the active-tab figure.
            const long activeRows = quick ? 0 : grown->qryfeefix.recordCount();
            QList<double> cars, shown, all, bare, totals, bareSums, shortTotals, bareShort;
            // No runs in quick mode, so these lists stay empty and are only read in the branch
            // below that quick mode skips.
            for (int i = 0; i < (quick ? 0 : growthRuns); ++i) {
                cars << timed([&] {
                    frmcarsregister w(*grown);
                    w.show();
                    QApplication::processEvents();
                });
                const RegisterOpening o = openRegister(*grown, 0);
                shown << o.activeShown;
                all << o.allRead;
                // The bare reference steps the first kind's register statement, the tab
                // openRegister opened.
                bare << timed([&] { bareLoop(raw, feeKinds()[0].registerSql.toUtf8().constData()); });
                frmfeeall w(*grown);
                w.show();
                w.startDate()->setDate(from);
                // The change of date is handled before the timed click.
                QApplication::processEvents();
                totals << runTotals(w);
                bareSums << timed([&] { bareTotals(raw, from, today); });
                // The same window is queried again over the 30 days, so the short figure has no
                // opening in it.
                w.startDate()->setDate(recent);
                QApplication::processEvents();
                shortTotals << runTotals(w);
                bareShort << timed([&] { bareTotals(raw, recent, today); });
            }
            // Seconds per row in microseconds, with the reference and the ratio. For example, 0.5
            // s over 250,000 rows prints 2.00 us/row.
            auto perRow = [](const char *what, double seconds, double reference, double n) {
                std::printf("  %-56s %9.3f s, %6.2f us/row, reference %.3f s, ratio %.2f\n", what, seconds, seconds / n * 1e6,
                            reference, seconds / reference);
            };
            if (!quick) {
                note("车辆登记 opened, everything read (median)", vehicles, median(cars));
                note("费用登记: active tab's rows shown (median)", activeRows, median(shown));
                perRow("  against a bare loop over its rows", median(shown), median(bare), activeRows);
                note("费用登记: all nine lists read (median)", allRows, median(all));
                // The reference for all nine lists is taken as nine times the first kind's bare
                // loop.
                perRow("  against nine bare loops", median(all), median(bare) * 9, allRows);
                // Counted after the runs, on the read-only connection, so the counting is not
                // timed.
                const double periodRows = rowsBetween(from, today), shortRows = rowsBetween(recent, today);
                note("费用合计 查询, 3 years (median)", periodRows, median(totals));
                perRow("  against a bare loop adding the period's amounts", median(totals), median(bareSums), periodRows);
                note("费用合计 查询, 30 days (median)", shortRows, median(shortTotals));
                perRow("  against a bare loop adding the period's amounts", median(shortTotals), median(bareShort), shortRows);
            } else {
                // The totals' reading alone, on a reader connection, without the window.
                const auto opener = conn.readerOpener();
                for (const auto &[what, first] : {std::pair{"费用合计 reading, 3 years (median)", from},
                                                  std::pair{"费用合计 reading, 30 days (median)", recent}}) {
                    QList<double> read, reference, cpu;
                    for (int i = 0; i < growthRuns; ++i) {
                        read << timed([&] {
                            // A new backend per run, so opening the reader connection is part of
                            // the figure, as it is for the window.
                            const std::unique_ptr<db::Backend> db = opener();
                            feetotals::compute(db.get(), first, today);
                        });
                        // The same work a second time, measured in processor time of this thread.
                        cpu << cpuTimed([&] {
                            const std::unique_ptr<db::Backend> db = opener();
                            feetotals::compute(db.get(), first, today);
                        });
                        reference << timed([&] { bareTotals(raw, first, today); });
                    }
                    const double n = rowsBetween(first, today);
                    note(what, n, median(read));
                    // The processor-time figure goes under its own name, with "(median)" replaced,
                    // so the final table keeps the two apart.
                    note(qPrintable(QString::fromUtf8(what).replace(QStringLiteral("(median)"), QStringLiteral("processor time"))), n,
                         median(cpu));
                    perRow("  against a bare loop adding the period's amounts", median(read), median(reference), n);
                }
            }

            // 车队概览's engine from the kept sums, and from the rows alone for contrast; the rows
            // each reads are the sums' of the period (and of the twelve months before) with the
            // rows of the days around their whole months, and the period's expense rows and trips.
            {
                // 近12个月 as the program defines it for today, and three years that start the day
                // after today three years ago, so they hold exactly three years' days with today
                // as the last.
                const std::pair<const char *, overview::Period> periods[] = {
                    {"近12个月", overview::periodFor(overview::PeriodChoice::Last12Months, today)},
                    {"3 years", overview::Period{today.addYears(-3).addDays(1), today}}};
                const auto opener = conn.readerOpener();
                for (const auto &[name, period] : periods) {
                    // The period's first and last months as the kept sums key them.
                    const int first = keptsums::monthKey(period.from), last = keptsums::monthKey(period.to);
                    // The consumption is set against each vehicle's twelve months before the
                    // period: their trips' and fuel's sums are read too (a sample whose records
                    // start with the period has none there).
                    const int firstBefore = keptsums::monthKey(period.from.addMonths(-12)),
                              lastBefore = keptsums::monthKey(period.from.addDays(-1));
                    // The sums rows the engine reads: expense and trip sums for the period's
                    // months, trip sums for the twelve months before, and the fuel kind's expense
                    // sums for those twelve months.
                    const double sumRows =
                        count(QStringLiteral("select (select count(*) from 月度费用合计 where 月份 between %1 and %2) + "
                                             "(select count(*) from 月度出车合计 where 月份 between %1 and %2) + "
                                             "(select count(*) from 月度出车合计 where 月份 between %3 and %4) + "
                                             "(select count(*) from 月度费用合计 where 种类 = '%5' and 月份 between %3 and %4)")
                                  .arg(first)
                                  .arg(last)
                                  .arg(firstBefore)
                                  .arg(lastBefore)
                                  .arg(feeKind(FeeKind::Fuel).table));
                    auto tripsBetween = [&](const QDate &a, const QDate &b) {
                        return count(QStringLiteral("select count(*) from 使用记录 where 发车日期 between %1 and %2")
                                         .arg(days::fromDate(a))
                                         .arg(days::fromDate(b)));
                    };
                    const double tripRows = tripsBetween(period.from, period.to);
                    // The days around the whole months are read from the rows: the period's
                    // expenses and trips, the trips and fuel of the twelve months before.
                    auto daysAround = [](const QDate &from, const QDate &to) {
                        const QDate first = from.day() == 1 ? from : QDate(from.year(), from.month(), 1).addMonths(1);
                        const QDate afterLast = to.addDays(1).day() == 1 ? to.addDays(1) : QDate(to.year(), to.month(), 1);
                        QList<std::pair<QDate, QDate>> parts;
                        if (first >= afterLast)
                            return parts << std::pair{from, to};
                        if (from < first)
                            parts << std::pair{from, first.addDays(-1)};
                        if (afterLast <= to)
                            parts << std::pair{afterLast, to};
                        return parts;
                    };
                    // Rows read by day. The period's days count expenses and trips; the year
                    // before counts only trips and fuel, as its sums do.
                    double dayRows = 0;
                    for (const auto &[a, b] : daysAround(period.from, period.to))
                        dayRows += rowsBetween(a, b) + tripsBetween(a, b);
                    for (const auto &[a, b] : daysAround(period.from.addMonths(-12), period.from.addDays(-1)))
                        dayRows += tripsBetween(a, b)
                                   + count(QStringLiteral("select count(*) from %1 where 日期 between %2 and %3")
                                               .arg(feeKind(FeeKind::Fuel).table)
                                               .arg(days::fromDate(a))
                                               .arg(days::fromDate(b)));
                    QList<double> kept, fromRows, keptCpu;
                    for (int i = 0; i < growthRuns; ++i) {
                        kept << timed([&] {
                            const std::unique_ptr<db::Backend> db = opener();
                            overview::computeFleet(db.get(), period);
                        });
                        keptCpu << cpuTimed([&] {
                            const std::unique_ptr<db::Backend> db = opener();
                            overview::computeFleet(db.get(), period);
                        });
                        // The reading from rows alone is timed only outside quick mode, since it
                        // reads every expense row of the period.
                        if (!quick)
                            fromRows << timed([&] {
                                const std::unique_ptr<db::Backend> db = opener();
                                overview::computeFleet(db.get(), period, false);
                            });
                    }
                    // The rows of the sums and of the loose days together are what this figure
                    // works through.
                    note(qPrintable(QStringLiteral("车队概览 from the kept sums, %1 (median)").arg(QString::fromUtf8(name))),
                         sumRows + dayRows, median(kept));
                    note(qPrintable(QStringLiteral("车队概览 from the kept sums, %1 processor time").arg(QString::fromUtf8(name))),
                         sumRows + dayRows, median(keptCpu));
                    if (!quick)
                        note(qPrintable(QStringLiteral("车队概览 from the rows alone, %1 (median)").arg(QString::fromUtf8(name))),
                             rowsBetween(period.from, period.to) + tripRows, median(fromRows));
                }
            }

            // The due counts the login and the status bar run.
            {
                QList<double> due, service;
                for (int i = 0; i < growthRuns; ++i) {
                    due << timed([&] { reminders::countDue(conn, today); });
                    service << timed([&] { maintenance::countDue(conn, today); });
                }
                // The whole warning table is set as the rows, since the count reads through it.
                note("到期提醒: count of due reminders (median)", count(QStringLiteral("select count(*) from warning")), median(due));
                note("count of due maintenance items (median)", count(QStringLiteral("select count(*) from 保养计划")),
                     median(service));
            }
            // The read-only connection is closed before the folder changes.
            sqlite3_close(raw);
            // VmHWM never falls, so this is the highest of all folders measured so far, not of
            // this folder alone.
            std::printf("  %-56s %9.1f MiB\n", "peak memory so far", peakKiB() / 1024.0);
            // The data module is freed before the next folder's is built, so two are never held at
            // once.
            grown.reset();
            QDir::setCurrent(previous);
        }
        // Each figure's growth from one size to the next beside its rows': a time ratio well
        // above the rows' grows faster than its rows; one near 1 is flat.
        std::printf("\n%-56s %-8s %12s %9s %8s %8s\n", "figure", "size", "rows", "seconds", "x rows", "x time");
        // One block per figure: the first folder's line has no ratios, each later line divides by
        // the folder before it.
        for (const QString &name : order) {
            const QList<Figure> &list = figures[name];
            for (int i = 0; i < list.size(); ++i) {
                const Figure &f = list[i];
                // The first size has no earlier one to compare with, so its two ratio columns stay
                // blank.
                if (i == 0)
                    std::printf("%-56s %-8s %12.0f %9.4f %8s %8s\n", qPrintable(name), qPrintable(f.label), f.rows, f.seconds, "",
                                "");
                else
                    std::printf("%-56s %-8s %12.0f %9.4f %8.2f %8.2f\n", "", qPrintable(f.label), f.rows, f.seconds,
                                list[i - 1].rows > 0 ? f.rows / list[i - 1].rows : 0.0,
                                list[i - 1].seconds > 0 ? f.seconds / list[i - 1].seconds : 0.0);
            }
        }
        return 0;
    }

    // The first opening of each register on a data module reading in the background: at
    // once after start (the reading still running: the opening waits for its dataset) and
    // 3 s after start, when the splash has gone and a login can first pass.
    if (section("registers")) {
        // 0 ms opens at once, while the reading still runs. 3000 ms opens after the splash has
        // gone.
        for (const int delayMs : {0, 3000}) {
            QList<double> cars, drivers;
            for (int i = 0; i < 3; ++i) {
                // A fresh data module for every opening. The two registers take turns, so each
                // opening is a first one on its module.
                for (const bool vehicles : {true, false}) {
                    frmdata early(version::program(), nullptr, frmdata::Loading::Background);
                    QElapsedTimer since;
                    since.start();
                    // The wait keeps the event loop turning, at most 20 ms per call, so the
                    // background reading goes on as it would in the program.
                    while (since.elapsed() < delayMs)
                        QApplication::processEvents(QEventLoop::AllEvents, 20);
                    (vehicles ? cars : drivers) << timed([&] {
                        // The window is created, shown and destroyed inside the timed span, since
                        // the unique_ptr ends with the lambda.
                        std::unique_ptr<QWidget> w(vehicles ? static_cast<QWidget *>(new frmcarsregister(early))
                                                            : new frmdriversregister(early));
                        w->show();
                        QApplication::processEvents();
                    });
                }
            }
            const char *when = delayMs ? "3 s after start" : "at once after start";
            row(QByteArray("first opening of the vehicle register, ").append(when).constData(), median(cars));
            row(QByteArray("first opening of the driver register, ").append(when).constData(), median(drivers));
        }
    }

    // "load": one load of 维修费用 and nothing else, for timing the whole process from outside.
    if (only == QLatin1String("load")) {
        // A single connection and one dataset, so the process's time from outside is this load and
        // little else.
        Connection conn(QStringLiteral("load"));
        conn.setConnectionString(QLatin1String(frmdata::ConnectionString));
        Dataset ds(&conn, QStringLiteral("load"));
        ds.setSql(QStringLiteral("select * from 维修费用 order by 日期"));
        const double seconds = timed([&] { ds.open(); });
        // The count and time print before the process exits.
        std::printf("%d rows loaded in %.3f s\n", ds.recordCount(), seconds);
        return 0;
    }

    // The data module's whole start-up, every shared dataset opened.
    frmdata *data = nullptr;
    // Everything this figure counts happens in the data module's constructor. The pointer lives to
    // the end of main.
    const double startup = timed([&] { data = new frmdata; });
    // Without a database, no section below has anything to read, so the run stops with code 1.
    if (!data->connected()) {
        std::fprintf(stderr, "no database in the current folder\n");
        return 1;
    }
    // Taken right after start-up, so it shows the peak before any section adds to it.
    const long peakAfterStartup = peakKiB();
    std::printf("rows: 维修费用 %d, 使用记录 %d, 车辆登记 %d, 驾驶人员 %d\n", data->qryfeefix.recordCount(),
                data->qryUseregister.recordCount(), data->qryCars.recordCount(), data->qrydrivers.recordCount());
    row("data module start-up (all shared datasets)", startup);
    std::printf("%-58s %9.1f MiB\n", "peak memory after start-up", peakAfterStartup / 1024.0);

    // Loading 维修费用 against a bare loop stepping the same statement and reading every
    // column through the same SQLite library, and against the sqlite3 shell (which also
    // prints every value, so it flatters the ratio).
    if (section("data")) {
    QList<double> load, bare, bareTableOrder, shell;
    sqlite3 *raw = nullptr;
    // A separate read-only connection for the bare loops.
    sqlite3_open_v2("cars.mdb", &raw, SQLITE_OPEN_READONLY, nullptr);
    for (int i = 0; i < runs; ++i) {
        // The dataset is built outside the timed span, so only opening it, the reading of the
        // rows, is counted.
        Dataset ds(&data->adoConn, QStringLiteral("bench"));
        ds.setSql(QStringLiteral("select * from 维修费用 order by 日期"));
        load << timed([&] { ds.open(); });
        bare << timed([&] { bareLoop(raw, "select * from 维修费用 order by 日期"); });
        // Without the order by, this shows what the sort by date adds to the same rows.
        bareTableOrder << timed([&] { bareLoop(raw, "select * from 维修费用"); });
        shell << shellSeconds(QStringLiteral("select * from 维修费用 order by 日期"));
    }
    sqlite3_close(raw);
    row("load 维修费用 into a dataset (median)", median(load));
    row("bare loop, same statement, every column (median)", median(bare));
    row("bare loop, same table in table order (median)", median(bareTableOrder));
    row("sqlite3 shell, same rows to /dev/null (median)", median(shell));
    std::printf("%-58s %9.2f x\n", "ratio dataset / bare loop (same statement)", median(load) / median(bare));
    std::printf("%-58s %9.2f x\n", "ratio dataset / shell", median(load) / median(shell));

    // Sorting the rows held, each sort from the order they were loaded in (by date), on
    // the plates (2,000 values) and the odometer readings (the most distinct values).
    Dataset fix(&data->adoConn, QStringLiteral("sort"));
    fix.setSql(QStringLiteral("select * from 维修费用 order by 日期"));
    for (const char *column : {"车牌号码", "里程表读数"}) {
        for (const char *direction : {"", " DESC"}) {
            QList<double> sorts;
            for (int i = 0; i < runs; ++i) {
                // The refresh reloads the rows in date order, so every sort starts from the same
                // order.
                fix.refresh();
                sorts << timed([&] { fix.sort(QString::fromUtf8(column) + QLatin1String(direction)); });
            }
            // The label names column and direction, for example "sort 维修费用 by 车牌号码 DESC from load
            // order (median)".
            const QByteArray what = QByteArray("sort 维修费用 by ") + column + direction + " from load order (median)";
            row(what.constData(), median(sorts));
        }
    }
    }

    // The grid over 200,000 rows: a title-click sort, and repaints while scrolling.
    if (section("grid")) {
        // The grid shows the data module's repair rows through its data source.
        DataGrid grid(&data->dsfeefix);
        QList<GridColumn> columns;
        // One 80-wide column per field of the repair rows.
        for (int i = 0; i < data->qryfeefix.fieldCount(); ++i)
            columns << GridColumn(data->qryfeefix.field(i).name(), {}, 80, true);
        grid.setColumns(columns);
        // The size fixes how many rows one screen repaint draws.
        grid.resize(1300, 800);
        grid.show();
        // Lets the first layout and paint finish before anything is timed.
        QApplication::processEvents();
        QList<double> clicks;
        for (int i = 0; i < runs; ++i)
            clicks << timed([&] { SortOnTitleClick(grid, 1, false); QApplication::processEvents(); });
        row("title-click sort of the grid, 200,000 rows (median)", median(clicks));
        QScrollBar *bar = grid.view()->verticalScrollBar();
        QList<double> paints;
        // Fifty positions spread evenly over the range; at i = 25 the bar is at half its maximum.
        for (int i = 0; i < 50; ++i) {
            bar->setValue(bar->maximum() * i / 50);
            // repaint() paints at once, so the timed span is exactly one screen's painting.
            paints << timed([&] { grid.view()->viewport()->repaint(); });
        }
        row("scroll and repaint one screen of the grid (median)", median(paints));
        // The slowest of the fifty, so that a single slow screen stays visible beside the median.
        row("scroll and repaint one screen of the grid (worst)", *std::max_element(paints.begin(), paints.end()));
    }

    // Export of 65,000 rows of 30 columns against one buffered write of as many bytes.
    if (section("export")) {
        Dataset ds(&data->adoConn, QStringLiteral("export"));
        // 65,000 rows.
        ds.setSql(QStringLiteral("select * from 维修费用 limit 65000"));
        ds.open();
        std::printf("export dataset: %d rows, %d fields\n", ds.recordCount(), ds.fieldCount());
        DataSource source(&ds, false);
        DataGrid grid(&source);
        QList<GridColumn> columns;
        // 30 columns cycle through the fields. With 20 fields, columns 20 to 29 would show fields
        // 0 to 9 again.
        for (int i = 0; i < 30; ++i)
            columns << GridColumn(ds.field(i % ds.fieldCount()).name(), {}, 80);
        grid.setColumns(columns);
        QTemporaryDir dir;
        PromptLog log;
        QList<double> exports, writes;
        qint64 bytes = 0;
        for (int i = 0; i < runs; ++i) {
            // A file name is queued in the log before each export. The export's file is then found
            // under that name with ".xls" added.
            log.files << dir.filePath(QStringLiteral("export%1").arg(i));
            exports << timed([&] { ExportGridToXls(grid, QStringLiteral("维修费用")); });
            bytes = QFile(dir.filePath(QStringLiteral("export%1.xls").arg(i))).size();
            // As many bytes as the export wrote, so the reference writes the same amount.
            const QByteArray same(bytes, 'x');
            writes << timed([&] {
                QFile f(dir.filePath(QStringLiteral("plain%1").arg(i)));
                f.open(QIODevice::WriteOnly);
                f.write(same);
                f.close();
            });
        }
        std::printf("export file size: %lld bytes\n", bytes);
        QList<double> building;
        // The worksheet records built in memory alone, without any file, measured apart from the
        // full export.
        for (int i = 0; i < runs; ++i)
            building << timed([&] { worksheetBytes(grid); });
        row("  of which building the records in memory (median)", median(building));
        row("export 65,000 x 30 to .xls (median)", median(exports));
        row("one buffered write of as many bytes (median)", median(writes));
        std::printf("%-58s %9.2f x\n", "ratio export / plain write", median(exports) / median(writes));
    }

    // .xlsx export of every row of 维修费用 over 30 columns, against the barest libxlsxwriter
    // program writing the same cells in the same run; peak memory of both.
    if (section("xlsx")) {
        Dataset ds(&data->adoConn, QStringLiteral("xlsx"));
        ds.setSql(QStringLiteral("select * from 维修费用"));
        ds.open();
        DataSource source(&ds, false);
        DataGrid grid(&source);
        QList<GridColumn> columns;
        for (int i = 0; i < 30; ++i)
            columns << GridColumn(ds.field(i % ds.fieldCount()).name(), {}, 80);
        grid.setColumns(columns);
        std::printf("xlsx dataset: %d rows, %d columns\n", ds.recordCount(), int(columns.size()));
        QTemporaryDir dir;
        PromptLog log;
        QList<double> exports, references;
        long exportPeak = 0, exportBase = 0, referencePeak = 0;
        qint64 bytes = 0, referenceBytes = 0;
        for (int i = 0; i < 3; ++i) {
            // The peak is measured from here: the kernel resets it on request.
            QFile clear(QStringLiteral("/proc/self/clear_refs"));
            if (clear.open(QIODevice::WriteOnly))
                clear.write("5");
            clear.close();
            // The size right after the reset. The export's peak is measured above it.
            exportBase = peakKiB();
            log.files << dir.filePath(QStringLiteral("export%1").arg(i));
            // Queued with the file name. The export's file is then looked for under the ".xlsx"
            // name.
            log.fileTypes << 1;
            exports << timed([&] { ExportGridToXls(grid, QStringLiteral("维修费用")); });
            // The memory the export added on top of the base; the highest of the three runs is
            // kept.
            exportPeak = std::max(exportPeak, peakKiB() - exportBase);
            bytes = QFile(dir.filePath(QStringLiteral("export%1.xlsx").arg(i))).size();

            QProcess ref;
            // GNU time runs the xlsxref program next to this executable with the same file, table
            // and 30 columns. Its format "peak %M" writes the program's maximum resident size in
            // KB to stderr.
            ref.start(QStringLiteral("/usr/bin/time"),
                      {QStringLiteral("-f"), QStringLiteral("peak %M"), QCoreApplication::applicationDirPath() + QStringLiteral("/xlsxref"),
                       QStringLiteral("cars.mdb"), QStringLiteral("维修费用"), QStringLiteral("30"),
                       dir.filePath(QStringLiteral("ref%1.xlsx").arg(i))});
            ref.waitForFinished(-1);
            const QString out = QString::fromLocal8Bit(ref.readAllStandardOutput());
            const QString err = QString::fromLocal8Bit(ref.readAllStandardError());
            // The program's own time is read from its stdout: the text after the first " in ", up
            // to the next space.
            references << out.section(QStringLiteral(" in "), 1).section(QLatin1Char(' '), 0, 0).toDouble();
            // The number after "peak " in time's stderr, in KB.
            referencePeak = std::max(referencePeak, err.section(QStringLiteral("peak "), 1).trimmed().toLong());
            referenceBytes = QFile(dir.filePath(QStringLiteral("ref%1.xlsx").arg(i))).size();
        }
        std::printf("xlsx file size: %lld bytes (reference %lld bytes)\n", bytes, referenceBytes);
        row("export 200,000 x 30 to .xlsx (median)", median(exports));
        row("minimal C program, same cells, libxlsxwriter (median)", median(references));
        std::printf("%-58s %9.2f x\n", "ratio export / minimal C program", median(exports) / median(references));
        std::printf("%-58s %9.1f MiB\n", "peak memory added by the export", exportPeak / 1024.0);
        std::printf("%-58s %9.1f MiB\n", "peak memory of the C program (its rows included)", referencePeak / 1024.0);
    }

    // Import of 200,000 fuel rows from the .xlsx the register exports, into a copy of the
    // fleet, against the sqlite3 shell's .import of the same rows as CSV into another copy,
    // in the same run. The copies' stored rows are made to differ from the sheet's, so that
    // every row goes in and none is held back as a duplicate.
    if (section("import")) {
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("base.mdb"));
        // The copy is made from the fleet in the current folder.
        QFile::copy(QDir::current().absoluteFilePath(QStringLiteral("cars.mdb")), base);
        // Owner read and write, so the copy can be changed even when the fleet file is read-only.
        QFile(base).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QProcess prepare;
        // Appending 旧 to every 经手人 of the copy makes each stored row differ from the sheet's, so
        // the import takes every row as new.
        prepare.start(QStringLiteral("sqlite3"), {base, QStringLiteral("update 燃料费用 set 经手人 = 经手人 || '旧'")});
        prepare.waitForFinished(-1);

        const FeeKindInfo &fuel = feeKind(FeeKind::Fuel);
        Dataset ds(&data->adoConn, QStringLiteral("importrows"));
        ds.setSql(fuel.registerSql);
        ds.open();
        DataSource source(&ds, false);
        DataGrid grid(&source);
        grid.setColumns(fuel.registerColumns);
        const QString xlsx = dir.filePath(QStringLiteral("rows.xlsx"));
        const QString csv = dir.filePath(QStringLiteral("rows.csv"));
        // The sheet is the fuel register's own export of every row, with the register's columns.
        writeXlsx(grid, xlsx);
        QProcess dump;
        dump.setStandardOutputFile(csv);
        // The CSV comes from the unchanged fleet, with a header row for the import to skip.
        dump.start(QStringLiteral("sqlite3"), {QStringLiteral("-csv"), QStringLiteral("-header"), QStringLiteral("cars.mdb"),
                                               QStringLiteral("select * from 燃料费用")});
        dump.waitForFinished(-1);
        std::printf("import sheet: %d rows, %d columns, %lld bytes (CSV %lld bytes)\n", ds.recordCount(),
                    int(fuel.registerColumns.size()), QFileInfo(xlsx).size(), QFileInfo(csv).size());

        const QString home = QDir::currentPath();
        QList<double> imports, reading, checking, writing, references;
        int written = 0;
        qint64 referenceRows = 0;
        // Three runs. Each works on fresh copies, so no run finds the rows a previous one wrote.
        for (int i = 0; i < 3; ++i) {
            const QString ref = dir.filePath(QStringLiteral("ref%1.mdb").arg(i));
            // A fresh copy per run, removed after counting.
            QFile::copy(base, ref);
            QProcess shell;
            references << timed([&] {
                // --skip 1 leaves out the header row, and the rows go into the existing 燃料费用
                // table.
                shell.start(QStringLiteral("sqlite3"), {ref, QStringLiteral(".import --csv --skip 1 ") + csv + QStringLiteral(" 燃料费用")});
                shell.waitForFinished(-1);
            });
            {
                sqlite3 *db = nullptr;
                sqlite3_open_v2(QFile::encodeName(ref).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
                // The rows in the table afterwards, counted by stepping "select 1" through every
                // row.
                referenceRows = bareLoop(db, "select 1 from 燃料费用");
                sqlite3_close(db);
            }
            QFile::remove(ref);

            // A folder per run holding its own copy, removed after the run.
            const QString folder = dir.filePath(QStringLiteral("import%1").arg(i));
            QDir().mkpath(folder);
            QFile::copy(base, folder + QStringLiteral("/cars.mdb"));
            // Made current before the connection is opened, as for the other copies here.
            QDir::setCurrent(folder);
            {
                Connection conn(QStringLiteral("import"));
                useDatabase(conn, QString());
                conn.open();
                // The importer's target is the fuel kind on this connection.
                Importer importer(conn, feeTarget(conn, fuel));
                double r = 0, c = 0, w = 0;
                // The whole import is timed, and its three parts are timed inside it, so the parts
                // can be read against the whole.
                imports << timed([&] {
                    QList<sheets::Row> rows;
                    QStringList titles;
                    r = timed([&] {
                        // The first row read becomes the titles; every later row is moved into the
                        // list. The callback returns true for every row.
                        sheets::read(xlsx, {}, [&](sheets::Row &row) {
                            if (titles.isEmpty())
                                titles = cellTexts(row);
                            else
                                rows.append(std::move(row));
                            return true;
                        });
                    });
                    // The titles are mapped onto the importer's target columns before the rows are
                    // checked.
                    c = timed([&] { importer.check(rows, mapTitles(titles, importer.target())); });
                    // The count of rows written is printed beside the shell's count.
                    w = timed([&] { written = importer.write({}); });
                });
                reading << r;
                checking << c;
                writing << w;
            }
            // Back home before the folder is removed, so the current folder never points at a
            // deleted one.
            QDir::setCurrent(home);
            QDir(folder).removeRecursively();
        }
        std::printf("rows written: import %d, sqlite3 .import %lld in the table afterwards\n", written, referenceRows);
        row("import 200,000 rows from .xlsx, one transaction (median)", median(imports));
        row("  of which reading the workbook (median)", median(reading));
        row("  of which converting and checking (median)", median(checking));
        row("  of which writing (median)", median(writing));
        row("sqlite3 shell .import of the same rows as CSV (median)", median(references));
        std::printf("%-58s %9.2f x\n", "ratio import / sqlite3 .import", median(imports) / median(references));
    }

    // Opening the registers and the vehicle editor.
    if (section("registers")) {
        QList<double> cars, drivers, editor;
        for (int i = 0; i < runs; ++i) {
            cars << timed([&] {
                frmcarsregister w(*data);
                w.show();
                QApplication::processEvents();
            });
            drivers << timed([&] {
                frmdriversregister w(*data);
                w.show();
                QApplication::processEvents();
            });
            // The editor opens with the first vehicle in edit state. The cancel afterwards leaves
            // that row as it was.
            data->qryCars.first();
            data->qryCars.edit();
            editor << timed([&] {
                frmcarsadd e(*data);
                e.show();
                QApplication::processEvents();
            });
            data->qryCars.cancel();
        }
        row("open the vehicle register, everything read (median)", median(cars));
        row("open the driver register, everything read (median)", median(drivers));
        row("open the vehicle editor (median)", median(editor));
    }
    // The trips and the status board, from the menu choice to the first painted grid, each
    // time a fresh window, against the sqlite3 shell reading the same rows; "OK" of
    // continuous entry on the whole trip table; a vehicle query on the board.
    if (section("usage")) {
        // The main window below finds its windows through this.
        provideWindows(*data);
        MainWindowOptions options;
        // The main window opens without its start dialogs.
        options.startDialogs = false;
        frmmain main(options);
        main.resize(1360, 840);
        main.show();
        QApplication::processEvents();
        PromptLog log;

        // Set by the first paint of a grid inside the window being opened.
        struct FirstPaint : QObject {
            const char *form = nullptr;
            bool painted = false;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                // The watched widget must be a QTableView's child, its viewport, and some ancestor
                // must inherit the class named in form, so paints of other windows' tables do not
                // count.
                if (event->type() == QEvent::Paint && !painted && watched->parent()
                    && qobject_cast<QTableView *>(watched->parent())) {
                    for (QObject *o = watched; o; o = o->parent())
                        if (o->inherits(form))
                            painted = true;
                }
                return false;
            }
        } firstPaint;
        // Installed app-wide, since the window does not exist before the menu choice.
        qApp->installEventFilter(&firstPaint);
        // There is no time limit: a window that never paints a table would keep this loop turning.
        auto openTimed = [&](const QString &item, const char *form) {
            firstPaint.form = form;
            firstPaint.painted = false;
            const double seconds = timed([&] {
                main.choose(item);
                while (!firstPaint.painted)
                    QApplication::processEvents();
            });
            return seconds;
        };
        // After the window closes, the deferred deletions are run at once, so the next opening
        // builds a new window instead of finding the old one.
        auto closeForm = [&](const QString &form) {
            if (auto *w = qobject_cast<ListWindow *>(childReference(form).data()))
                w->closeWindow();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        };
        QList<double> trips, tripsShell, board, boardShell;
        // Window and shell readings alternate in every run.
        for (int i = 0; i < runs; ++i) {
            trips << openTimed(QStringLiteral("里程登记"), "frmlcdj");
            closeForm(QStringLiteral("frmlcdj"));
            tripsShell << shellSeconds(QStringLiteral("select * from 使用记录"));
            board << openTimed(QStringLiteral("车辆状态"), "frmcldt");
            closeForm(QStringLiteral("frmcldt"));
            boardShell << shellSeconds(QStringLiteral("select * from cldt"));
        }
        qApp->removeEventFilter(&firstPaint);
        row("open 里程登记 to its first painted grid (median)", median(trips));
        row("sqlite3 shell, select * from 使用记录 to /dev/null (median)", median(tripsShell));
        std::printf("%-58s %9.2f x\n", "ratio window / shell", median(trips) / median(tripsShell));
        row("open 车辆状态 to its first painted grid (median)", median(board));
        row("sqlite3 shell, select * from cldt to /dev/null (median)", median(boardShell));
        std::printf("%-58s %9.2f x\n", "ratio window / shell", median(board) / median(boardShell));

        // Opened once more for the continuous entry, and kept open until the OKs are done.
        main.choose(QStringLiteral("里程登记"));
        auto *lcdj = qobject_cast<frmlcdj *>(childReference(QStringLiteral("frmlcdj")).data());
        QApplication::processEvents();
        std::printf("trips in the window: %d\n", lcdj->tbl1.recordCount());
        // Every push button labelled 添加 is clicked to start adding.
        for (QPushButton *b : lcdj->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("添加"))
                b->click();
        QList<double> oks;
        for (int i = 0; i < runs * 2; ++i) {
            // Down in the plate control moves it to another plate for each entry.
            QTest::keyClick(lcdj->control(QStringLiteral("车牌号码")), Qt::Key_Down);
            auto *start = qobject_cast<QLineEdit *>(lcdj->control(QStringLiteral("起始里程")));
            start->setFocus();
            // A start of 1200 and an end of 1350.5, a distance of 150.5, the same values the shell
            // insert below uses.
            QTest::keyClicks(start, QStringLiteral("1200"));
            QTest::keyClick(start, Qt::Key_Return);
            QTest::keyClicks(lcdj->control(QStringLiteral("终止里程")), QStringLiteral("1350.5"));
            QTest::keyClick(lcdj->control(QStringLiteral("终止里程")), Qt::Key_Return);
            QApplication::processEvents();
            // One OK, with the round of events it causes, timed alone.
            oks << timed([&] {
                lcdj->okButton()->click();
                QApplication::processEvents();
            });
        }
        lcdj->closeButton()->click();
        // The same single-row insert and its commit through the shell, process start included.
        QList<double> inserts;
        // Ten inserts, each a separate shell process with its own commit.
        for (int i = 0; i < runs * 2; ++i)
            inserts << shellSeconds(QStringLiteral("insert into 使用记录 (车牌号码, 起始里程, 终止里程, 行驶公里) "
                                                 "values ('京A00000', 1200, 1350.5, 150.5)"));
        row("\"OK\" in continuous entry, 300,000 trips (median)", median(oks));
        row("\"OK\" in continuous entry, 300,000 trips (worst)", *std::max_element(oks.begin(), oks.end()));
        row("sqlite3 shell, one insert of a trip (median)", median(inserts));
        QList<double> bare;
        for (int i = 0; i < runs * 2; ++i)
            bare << timed([&] {
                // The same insert through the program's connection, with no window and no process
                // start.
                data->adoConn.execute(QStringLiteral("insert into 使用记录 (车牌号码, 起始里程, 终止里程, 行驶公里) "
                                                     "values ('京A00000', 1200, 1350.5, 150.5)"));
            });
        row("the same insert and commit in this process (median)", median(bare));
        std::printf("%-58s %9.2f x\n", "ratio \"OK\" / bare insert", median(oks) / median(bare));
        closeForm(QStringLiteral("frmlcdj"));

        main.choose(QStringLiteral("车辆状态"));
        auto *cldt = qobject_cast<frmcldt *>(childReference(QStringLiteral("frmcldt")).data());
        // The board's first pane is toggled before the queries.
        cldt->splitter()->toggleFirst();
        QApplication::processEvents();
        QList<double> queries;
        for (int i = 0; i < runs * 2; ++i)
            queries << timed([&] {
                // Stepping by 37 spreads the picks over the list. With 100 vehicles the rows are
                // 0, 37, 74, 11, 48, 85, 22, 59, 96, 33.
                cldt->vehicleList()->setCurrentRow(i * 37 % cldt->vehicleList()->count());
                QApplication::processEvents();
            });
        QList<double> queryShell;
        for (int i = 0; i < runs * 2; ++i)
            queryShell << shellSeconds(QStringLiteral("select * from cldt where cphm='%1' order by rq")
                                         .arg(ItemKey(cldt->vehicleList()->item(i * 37 % cldt->vehicleList()->count())->text())));
        std::printf("rows of the last vehicle query: %d, messages shown: %lld\n", cldt->qrydt.recordCount(),
                    qint64(log.shown.size()));
        row("vehicle query on the status board (median)", median(queries));
        row("vehicle query on the status board (worst)", *std::max_element(queries.begin(), queries.end()));
        row("sqlite3 shell, the same query to /dev/null (median)", median(queryShell));
        closeForm(QStringLiteral("frmcldt"));
    }

    // The tire windows: opening both over every record, and the query with plate and dates
    // against the sqlite3 shell running the same statement to /dev/null.
    if (section("tires")) {
        QList<double> registration, query, filtered, shell, shellAll, load;
        // The plate with the most tire rows. The first row of this count, ordered descending,
        // gives it.
        Dataset busiest(&data->adoConn, QStringLiteral("bench"));
        busiest.setSql(QStringLiteral("select 车牌号码, count(*) as n from ltdj group by 车牌号码 order by n desc"));
        busiest.open();
        const QString plate = busiest.field(0).asString();
        const QDate to = QDate::currentDate(), from = to.addYears(-1);
        int rows = 0;
        for (int i = 0; i < runs; ++i) {
            // Every ltdj row loaded with no window, the floor of the two openings.
            load << timed([&] {
                Dataset all(&data->adoConn, QStringLiteral("bench"));
                all.setTable(QStringLiteral("ltdj"));
                all.open();
            });
            registration << timed([&] {
                frmltdj w(*data);
                w.show();
                QApplication::processEvents();
            });
            frmltcx *w = nullptr;
            // Created on the heap, so the figure counts the opening and the query can run on the
            // same window before it is deleted.
            query << timed([&] {
                w = new frmltcx(*data);
                w->show();
                QApplication::processEvents();
            });
            // The filter set to that plate and the last year before the timed query.
            FilterBar *bar = w->filterBar();
            bar->plateBox()->setChecked(true);
            bar->plates()->setCurrentText(plate);
            bar->dateBox()->setChecked(true);
            bar->startDate()->setDate(from);
            bar->endDate()->setDate(to);
            filtered << timed([&] {
                bar->queryButton()->click();
                QApplication::processEvents();
            });
            // The rows the query found, read before the window is deleted.
            rows = w->qryltdj.recordCount();
            delete w;
            const QString sql = QStringLiteral("select * from ltdj where 车牌号码='%1' and 登记日期 between %2 and %3")
                                    .arg(plate).arg(days::fromDate(from)).arg(days::fromDate(to));
            shell << shellSeconds(sql);
            shellAll << shellSeconds(QStringLiteral("select * from ltdj"));
        }
        // The table is counted only when the busiest-plate query returned a row.
        std::printf("ltdj: %d rows; query: plate %s, %s to %s, %d rows\n",
                    busiest.recordCount() ? countRows(data->adoConn, QStringLiteral("ltdj")) : 0, qPrintable(plate),
                    qPrintable(from.toString(Qt::ISODate)), qPrintable(to.toString(Qt::ISODate)), rows);
        row("load every ltdj row into a dataset alone (median)", median(load));
        row("open the tire registration (median)", median(registration));
        row("open the tire query (median)", median(query));
        row("sqlite3 shell, every ltdj row to /dev/null (median)", median(shellAll));
        row("tire query with plate and dates (median)", median(filtered));
        row("sqlite3 shell, same statement to /dev/null (median)", median(shell));
        std::printf("%-58s %9.2f x\n", "ratio query / shell", median(filtered) / median(shell));
    }
    // The accident register and editor, the reminders, and the reminder update against the
    // sqlite3 shell running the same translated update in the same run.
    if (section("reminders")) {
        QList<double> accidents, editor, reminders, update, shell;
        // The update is translated once, outside the loop, for the shell's runs.
        const QString sql = sqltranslate::translate(QStringLiteral("update  warning set remaindays=expiretime-date()")).sql;
        for (int i = 0; i < runs; ++i) {
            accidents << timed([&] {
                frmaccident w(*data);
                w.show();
                QApplication::processEvents();
            });
            // The editor opens with the first accident in edit state. The cancel afterwards leaves
            // the row as it was.
            data->qryaccident.first();
            data->qryaccident.edit();
            editor << timed([&] {
                frmaccidentadd e(*data);
                e.show();
                QApplication::processEvents();
            });
            data->qryaccident.cancel();
            reminders << timed([&] {
                frmwarning w(*data);
                w.show();
                QApplication::processEvents();
            });
            Dataset q(&data->adoConn, QStringLiteral("bench"));
            q.setSql(QStringLiteral("update  warning set remaindays=expiretime-date()"));
            // The same untranslated text run through the dataset, for comparison with the shell
            // running its translation.
            update << timed([&] { q.execute(); });
            shell << shellSeconds(sql);
        }
        // The count the login and the status bar run, and the pop-up's reading, against the
        // shell running the same count.
        QList<double> count, countShell, popUp;
        const QDate today = QDate::currentDate();
        // Translated with the default dialect, with :today inlined as a literal day number for the
        // shell.
        QString countText = sqltranslate::translate(reminders::countSql()).sql;
        countText.replace(QStringLiteral(":today"), QString::number(days::fromDate(today), 'g', 17));
        reminders::Count due;
        for (int i = 0; i < runs; ++i) {
            // The last run's result is kept for the counts printed below.
            count << timed([&] { due = reminders::countDue(data->adoConn, today); });
            countShell << shellSeconds(countText);
            popUp << timed([&] {
                frmdue w(data->adoConn, [today] { return today; });
                w.reload();
            });
        }
        std::printf("plates %d, accidents %d, reminders %d (due %d, overdue %d)\n", data->qryCars.recordCount(),
                    data->qryaccident.recordCount(), countRows(data->adoConn, QStringLiteral("warning")), due.due, due.overdue);
        row("open the accident register (median)", median(accidents));
        row("open the accident editor (median)", median(editor));
        row("open the reminders (median)", median(reminders));
        row("reminder update (median)", median(update));
        row("sqlite3 shell, same translated update (median)", median(shell));
        std::printf("%-58s %9.2f x\n", "ratio update / shell", median(update) / median(shell));
        row("count of due reminders (median)", median(count));
        row("sqlite3 shell, same count (median)", median(countShell));
        row("read the due reminders for the pop-up (median)", median(popUp));
    }
    // The maintenance plans: the due count the status bar runs and the due rows 到期提醒 lists,
    // against the sqlite3 shell running the same statements; opening 保养计划 against opening
    // the vehicle register.
    if (section("maintenance")) {
        const QDate today = QDate::currentDate();
        // Translated for the shell, with :today written as the day number to 17 significant
        // digits.
        const auto shellText = [&](const QString &sql) {
            QString text = sqltranslate::translate(sql).sql;
            return text.replace(QStringLiteral(":today"), QString::number(days::fromDate(today), 'g', 17));
        };
        const QString countText = shellText(maintenance::countSql()), listText = shellText(maintenance::dueRowsSql());
        QList<double> count, countShell, rows, rowsShell, popUp, plans, cars;
        maintenance::Count due;
        int listed = 0;
        for (int i = 0; i < runs; ++i) {
            count << timed([&] { due = maintenance::countDue(data->adoConn, today); });
            countShell << shellSeconds(countText);
            rows << timed([&] {
                Dataset q(&data->adoConn, QStringLiteral("bench"));
                q.setSql(maintenance::dueRowsSql());
                // The same day, bound as a parameter instead of inlined.
                q.setParam(QStringLiteral("today"), days::fromDate(today));
                q.open();
                // The listed rows of the last run, printed below.
                listed = q.recordCount();
            });
            rowsShell << shellSeconds(listText);
            popUp << timed([&] {
                frmdue w(data->adoConn, [today] { return today; });
                w.reload();
            });
            plans << timed([&] {
                frmbyjh w(*data);
                w.show();
                QApplication::processEvents();
            });
            cars << timed([&] {
                frmcarsregister w(*data);
                w.show();
                QApplication::processEvents();
            });
        }
        std::printf("plans %d, due %d (overdue %d), listed %d\n", countRows(data->adoConn, QStringLiteral("保养计划")), due.due,
                    due.overdue, listed);
        row("count of due maintenance items (median)", median(count));
        row("sqlite3 shell, same count (median)", median(countShell));
        std::printf("%-58s %9.2f x\n", "ratio count / shell", median(count) / median(countShell));
        row("read the due maintenance rows (median)", median(rows));
        row("sqlite3 shell, same rows to /dev/null (median)", median(rowsShell));
        std::printf("%-58s %9.2f x\n", "ratio rows / shell", median(rows) / median(rowsShell));
        row("read 到期提醒 with the maintenance rows (median)", median(popUp));
        row("open 保养计划 (median)", median(plans));
        row("open the vehicle register, everything read (median)", median(cars));
    }
    // The expense register reloads all nine lists on opening, against the sqlite3 shell
    // running the same nine statements to /dev/null; the query's opening and its runs.
    if (section("fees")) {
        // Opening with the first tab active (the one a user sees first), against a bare
        // loop stepping that tab's statement alone, and the nine statements in the shell.
        QStringList statements;
        // The nine register statements, which the shell runs in one process, joined with ';'.
        for (const FeeKindInfo &kind : feeKinds())
            statements << kind.registerSql;
        sqlite3 *raw = nullptr;
        sqlite3_open_v2("cars.mdb", &raw, SQLITE_OPEN_READONLY, nullptr);
        QList<double> shown, all, stall, bare, shell;
        for (int i = 0; i < runs; ++i) {
            // Each opening uses the first tab. Its active-shown, all-read and stall figures go
            // into separate lists.
            const RegisterOpening o = openRegister(*data, 0);
            shown << o.activeShown;
            all << o.allRead;
            stall << o.longestStall;
            bare << timed([&] { bareLoop(raw, feeKinds()[0].registerSql.toUtf8().constData()); });
            shell << shellSeconds(statements.join(QStringLiteral(";")));
        }
        sqlite3_close(raw);
        long rows = 0;
        // The rows the nine datasets hold after the openings.
        for (const FeeKindInfo &kind : feeKinds())
            rows += kind.datasetOf(*data).recordCount();
        std::printf("expense rows reloaded by the register: %ld\n", rows);
        row("open the expense register: active tab's rows shown (median)", median(shown));
        row("bare loop stepping the active tab's statement (median)", median(bare));
        std::printf("%-58s %9.2f x\n", "ratio rows shown / bare loop", median(shown) / median(bare));
        row("open the expense register: all nine lists read (median)", median(all));
        row("longest the window did not answer meanwhile (median)", median(stall));
        row("sqlite3 shell, same nine statements to /dev/null (median)", median(shell));
        std::printf("%-58s %9.1f MiB\n", "peak memory after the register openings", peakKiB() / 1024.0);

        QList<double> queryOpening, month, span, tabChange;
        for (int i = 0; i < runs; ++i) {
            // Created on the heap, so one window can serve the opening, the two queries and the
            // tab change before it is deleted.
            frmfeeQuery *q = nullptr;
            queryOpening << timed([&] {
                q = new frmfeeQuery(*data);
                q->show();
                QApplication::processEvents();
            });
            // A plate with rows: the first in the box. 30 days as preset, then the whole span.
            month << timed([&] {
                q->queryButton()->click();
                QApplication::processEvents();
            });
            // The query fills the data module's repair dataset, which is read here for the 30-day
            // count.
            const int monthRows = data->qryfeefix.recordCount();
            q->startDate()->setDate(QDate(1990, 1, 1));
            span << timed([&] {
                q->queryButton()->click();
                QApplication::processEvents();
            });
            QTabBar *bar = q->tabs()->tabBar();
            tabChange << timed([&] {
                // Tabs 1 to 8 in turn, never tab 0 where the window starts: at i = 0 tab 1, at i =
                // 4 tab 5. Every click is therefore a real change of tab.
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1 + i % 8).center());
                QApplication::processEvents();
            });
            if (i == 0)
                std::printf("repair rows of plate %s: 30 days %d, whole span %d\n", qPrintable(q->plateBox()->currentText()),
                            monthRows, data->qryfeefix.recordCount());
            delete q;
        }
        row("open the expense query (median)", median(queryOpening));
        row("\"查询\" one plate, 30 days (median)", median(month));
        row("\"查询\" one plate, whole span (median)", median(span));
        row("tab change, one plate, whole span (median)", median(tabChange));
    }

    // Both registers opened as a user does, by the menu item and the toolbar button, from the
    // click to the first rows painted, alternately in the same run (the shared lists read).
    if (section("clicks")) {
        describeWindows();
        provideWindows(*data);
        MainWindowOptions options;
        options.startDialogs = false;
        options.upgrade.automaticDelayMs = -1;
        frmmain main(options);
        main.show();
        QApplication::processEvents();
        FirstRowsPainted watch;
        // The watch is installed app-wide for the whole loop and removed after it.
        app.installEventFilter(&watch);
        // Each opening takes tens of milliseconds, so a few others' time slices decide a
        // median of five: fifteen of each, alternately.
        QList<double> cars, fees, plans;
        // Fifteen of each kind, in alternation.
        for (int i = 0; i < 3 * runs; ++i) {
            // The menu action is triggered, as a menu choice would do.
            cars << watch.after([&] { main.action(QStringLiteral("车辆登记"))->trigger(); });
            // All windows are closed after each opening, so the next one is a fresh window.
            main.mdiArea()->closeAllSubWindows();
            QApplication::processEvents();
            // 保养计划 from its menu item, its first vehicle's plan painted.
            plans << watch.after([&] { main.action(QStringLiteral("保养计划"))->trigger(); });
            main.mdiArea()->closeAllSubWindows();
            QApplication::processEvents();
            QToolButton *b = main.toolButton(QStringLiteral("费用登记"));
            // A real mouse click inside the tool button, at a third of its width and half its
            // height.
            fees << watch.after([&] { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 3, b->height() / 2)); });
            // What the opening reads behind the window (保险费用 in the register's order) is
            // read before the next: reopened at once, each opening would start that reading
            // again beside its own first paint, which no user's opening meets.
            while (data->loading())
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            main.mdiArea()->closeAllSubWindows();
            QApplication::processEvents();
        }
        app.removeEventFilter(&watch);
        row("click 车辆登记 -> first rows painted (median)", median(cars));
        row("click 费用登记 -> first rows painted (median)", median(fees));
        // The first figure alone, before any repeat, beside the median.
        row("click 费用登记 -> first rows painted (first opening)", fees.first());
        std::printf("%-58s %9.2f x\n", "ratio 费用登记 / 车辆登记", median(fees) / median(cars));
        row("menu 保养计划 -> first plan rows painted (median)", median(plans));
        std::printf("%-58s %9.2f x\n", "ratio 保养计划 / 车辆登记", median(plans) / median(cars));
        std::printf("%-58s %9.1f MiB\n", "peak memory after the register openings", peakKiB() / 1024.0);
    }

    // Opening the fuel and repair editors in add mode: the plate list of every vehicle
    // is read each time, against the sqlite3 shell reading the same plates.
    if (section("registers")) {
        // The fuel editor first, then the repair editor.
        for (FeeKind kind : {FeeKind::Fuel, FeeKind::Fix}) {
            const FeeKindInfo &k = feeKind(kind);
            Dataset &ds = k.datasetOf(*data);
            QList<double> opens;
            for (int i = 0; i < runs; ++i) {
                // A row is appended first, so the editor opens in add mode. The cancel after each
                // opening removes it.
                ds.append();
                opens << timed([&] {
                    // The editor is created and destroyed inside the timed span.
                    std::unique_ptr<EditorDialog> e(k.editor(*data, nullptr));
                    e->show();
                    QApplication::processEvents();
                });
                ds.cancel();
            }
            const QByteArray what = "open the " + k.form.toUtf8() + " editor (first / median)";
            std::printf("%-58s %9.3f s / %.3f s\n", what.constData(), opens.first(), median(opens));
        }
        QList<double> shell;
        for (int i = 0; i < runs; ++i)
            shell << shellSeconds(QStringLiteral("select 车牌号码 from 车辆登记"));
        row("sqlite3 shell, the plates to /dev/null (median)", median(shell));
    }

    // The statistics windows: expense totals, fuel figures, fuel and mileage lists.
    if (section("statistics")) {
        const QDate today = QDate::currentDate();
        sqlite3 *raw = nullptr;
        sqlite3_open_v2("cars.mdb", &raw, SQLITE_OPEN_READONLY, nullptr);
        // Each period gets the window, the shell's grouped statement and the bare loop, in the
        // same runs.
        for (const auto &[label, from] : {std::pair{"30 days", today.addDays(-30)}, std::pair{"3 years", today.addYears(-3)}}) {
            const QString grouped = groupedTotalsSql(from, today);
            QList<double> ours, shell, bare;
            for (int i = 0; i < runs; ++i) {
                frmfeeall w(*data);
                w.show();
                w.startDate()->setDate(from);
                QApplication::processEvents();
                ours << runTotals(w);
                shell << shellSeconds(grouped);
                bare << timed([&] { bareTotals(raw, from, today); });
            }
            std::printf("%-58s %9.3f s, bare loop %.3f s, ratio %.2f; shell %.3f s\n",
                        qPrintable(QStringLiteral("费用合计 查询, %1 (median)").arg(QLatin1String(label))), median(ours),
                        median(bare), median(ours) / median(bare), median(shell));
        }
        sqlite3_close(raw);

        // Each run shows the window, times one run of its computation and the round of events
        // after it. The shell reference adds up one process per statement, so each process start
        // is counted.
        auto compute = [&](auto &window, const QStringList &references, const char *what) {
            QList<double> ours, shell;
            for (int i = 0; i < runs; ++i) {
                window.show();
                QApplication::processEvents();
                ours << timed([&] {
                    window.runButton()->click();
                    QApplication::processEvents();
                });
                double s = 0;
                for (const QString &sql : references)
                    s += shellSeconds(sql);
                shell << s;
            }
            std::printf("%-58s %9.3f s, shell %.3f s, ratio %.2f\n", what, median(ours), median(shell),
                        median(ours) / median(shell));
        };
        {
            frmypjhyl w(*data);
            compute(w, {ComputedGridWindow::totalsSql()}, "月平均耗油量 统计 (median)");
        }
        {
            frmbglhyl w(*data);
            compute(w, {ComputedGridWindow::totalsSql(), frmbglhyl::distancesSql()}, "百公里耗油量 统计 (median)");
        }

        // The timed span holds the opening, the filter settings and the query. The printed opening
        // figure subtracts the query's median from it. Each run picks the plate at index i.
        auto openList = [&](auto make, const QString &reference, const char *what) {
            QList<double> ours, shell, query;
            for (int i = 0; i < runs; ++i) {
                ours << timed([&] {
                    auto w = make();
                    w->show();
                    QApplication::processEvents();
                    FilterBar *bar = w->filterBar();
                    bar->plateBox()->setChecked(true);
                    bar->dateBox()->setChecked(true);
                    bar->plates()->setCurrentIndex(i);
                    bar->startDate()->setDate(QDate::currentDate().addYears(-1));
                    query << timed([&] {
                        bar->queryButton()->click();
                        QApplication::processEvents();
                    });
                });
                shell << shellSeconds(reference);
            }
            std::printf("%-58s %9.3f s, shell %.3f s, ratio %.2f\n", what, median(ours) - median(query), median(shell),
                        (median(ours) - median(query)) / median(shell));
            row("  plate and one year 查询 (median)", median(query));
        };
        openList([&] { return std::make_unique<frmhyltj>(*data); }, QStringLiteral("select * from 燃料费用"),
                 "open 耗油量统计 (median)");
        openList([&] { return std::make_unique<frmlctj>(*data); }, QStringLiteral("select * from 使用记录"),
                 "open 里程统计 (median)");
    }
    // 车队概览: the engine on a reader connection, from the kept monthly sums and from the rows
    // alone, against the sqlite3 shell's one plain grouped pass over the period's rows; then the
    // window from the period's change to its charts drawn, against the same pass, and the
    // longest time its event loop went without a turn meanwhile. Last, what the sums' triggers
    // cost a write.
    if (section("overview")) {
        const QDate today = QDate::currentDate();
        // Each figure gets its own reader connection from this.
        const auto opener = data->adoConn.readerOpener();
        const std::pair<const char *, overview::Period> periods[] = {
            {"近12个月", overview::periodFor(overview::PeriodChoice::Last12Months, today)},
            {"3 years", overview::Period{today.addYears(-3).addDays(1), today}}};
        // Printed so that the figures can be read knowing whether the kept sums were there.
        std::printf("monthly sums kept: %s\n", keptsums::kept(data->adoConn.handle()) ? "yes" : "no");
        QHash<QString, double> plainPass;
        for (const auto &[label, period] : periods) {
            // The plain grouped statements of the period, run by the shell as one process.
            const QString statements = overview::fleetStatements(period).join(QStringLiteral(";"));
            QList<double> kept, rows, shell;
            // The last run's results, printed below to show that both ways agree.
            overview::FleetOverview o, r;
            for (int i = 0; i < runs; ++i) {
                kept << timed([&] {
                    const std::unique_ptr<db::Backend> db = opener();
                    o = overview::computeFleet(db.get(), period);
                });
                rows << timed([&] {
                    const std::unique_ptr<db::Backend> db = opener();
                    r = overview::computeFleet(db.get(), period, false);
                });
                shell << shellSeconds(statements);
            }
            // The shell's median is kept per period, as the window's reference below.
            plainPass.insert(QString::fromUtf8(label), median(shell));
            std::printf("%s: total %.2f (rows %.2f), %.0f km, %lld trips, %d anomalies\n", label, o.totalCost, r.totalCost,
                        o.distance, static_cast<long long>(o.trips), int(o.anomalies.size()));
            std::printf("%-58s %9.3f s, shell %.3f s, ratio %.2f\n",
                        qPrintable(QStringLiteral("车队概览 engine from the sums, %1 (median)").arg(QString::fromUtf8(label))),
                        median(kept), median(shell), median(kept) / median(shell));
            std::printf("%-58s %9.3f s, shell %.3f s, ratio %.2f\n",
                        qPrintable(QStringLiteral("  from the rows alone (median)")), median(rows), median(shell),
                        median(rows) / median(shell));
        }
        // A window large enough for its charts, shown before the first computation is awaited.
        frmcdgl w(*data);
        w.resize(1400, 900);
        w.show();
        // qWaitFor turns the event loop until the window stops computing, for up to 60 s.
        if (!QTest::qWaitFor([&] { return !w.computing(); }, 60000))
            std::printf("the first computation did not end\n");
        PeriodBar *bar = w.periodBar();
        QComboBox *box = bar->choiceBox();
        // A recomputation is settled when none is running and the shown result is for the period
        // the bar now holds.
        auto settle = [&] {
            if (!QTest::qWaitFor([&] { return !w.computing() && w.result().period == bar->period(); }, 60000))
                std::printf("a recomputation did not end\n");
        };
        for (const auto &[label, period] : periods) {
            const bool year = std::string_view(label) == "近12个月";
            QList<double> window, gaps;
            for (int i = 0; i < runs; ++i) {
                // From another period each time: 本月, or a custom one of a year.
                if (year) {
                    box->setCurrentIndex(box->findText(QStringLiteral("本月")));
                } else {
                    // A custom period, with the end date set first and then a start one year
                    // earlier, each change allowed to settle.
                    box->setCurrentIndex(box->findText(QStringLiteral("自定义")));
                    settle();
                    bar->endDate()->setDate(period.to);
                    settle();
                    bar->startDate()->setDate(period.to.addYears(-1));
                }
                settle();
                QElapsedTimer turn;
                double longest = 0;
                // A 5 ms tick. The gap between two ticks is a turn of the event loop, so the
                // widest gap is the longest time the window could not answer; 5 ms is the floor.
                QTimer tick;
                tick.setInterval(5);
                QObject::connect(&tick, &QTimer::timeout, [&] {
                    longest = std::max(longest, turn.nsecsElapsed() / 1e9);
                    turn.restart();
                });
                // Timed from the change to its result settled and one more round of events for the
                // drawing.
                window << timed([&] {
                    turn.start();
                    tick.start();
                    if (year)
                        box->setCurrentIndex(box->findText(QStringLiteral("近12个月")));
                    else
                        bar->startDate()->setDate(period.from);
                    settle();
                    QApplication::processEvents();
                    tick.stop();
                });
                gaps << longest;
            }
            // The same period's shell pass, taken earlier.
            const double pass = plainPass.value(QString::fromUtf8(label));
            std::printf("%-58s %9.3f s, shell %.3f s, ratio %.2f\n",
                        qPrintable(QStringLiteral("车队概览 window, %1 chosen to charts drawn (median)").arg(QString::fromUtf8(label))),
                        median(window), pass, median(window) / pass);
            row("  longest event-loop stall meanwhile (median)", median(gaps));
        }

        // The triggers on a write: fuel rows added and deleted on a copy of the file, with the
        // triggers and with the fuel table's dropped.
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("cars.mdb"));
        QFile::copy(QDir::current().absoluteFilePath(QStringLiteral("cars.mdb")), copy);
        QFile(copy).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(copy).constData(), &db);
        auto exec = [&](const char *sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); };
        // Three writes on the copy: every tenth fuel row added again one day later with 经手人 '基准'
        // in one transaction; twenty single rows, each committed alone and given as a mean; and
        // every row marked '基准' deleted in one statement.
        auto writes = [&] {
            const double many = timed([&] {
                exec("begin; insert into 燃料费用 (日期, 车牌号码, 金额, 外购油量, 厂内加油量, 经手人) select 日期 + 1, 车牌号码, "
                     "金额, 外购油量, 厂内加油量, '基准' from 燃料费用 where rowid % 10 = 0; commit");
            });
            const double one = timed([&] {
                for (int i = 0; i < 20; ++i)
                    exec("insert into 燃料费用 (日期, 车牌号码, 金额, 经手人) values (46000, '京A00001', 1, '基准')");
            }) / 20;
            // The deletion also removes the rows just added, so the second call starts from the
            // same table as the first.
            const double removed = timed([&] { exec("delete from 燃料费用 where 经手人 = '基准'"); });
            return std::tuple{many, one, removed};
        };
        const auto [many, one, removed] = writes();
        // Only the fuel table's three triggers are dropped, so the second call measures the same
        // writes without them.
        for (const char *t : {"增", "删", "改"})
            exec(QStringLiteral("drop trigger 燃料费用_月度合计_%1").arg(QString::fromUtf8(t)).toUtf8().constData());
        const auto [manyBare, oneBare, removedBare] = writes();
        sqlite3_close(db);
        std::printf("%-58s %9.3f s, without triggers %.3f s, ratio %.2f\n", "20,000 fuel rows added in one transaction",
                    many, manyBare, many / manyBare);
        std::printf("%-58s %9.4f s, without triggers %.4f s, ratio %.2f\n", "one fuel row added, committed alone (mean)",
                    one, oneBare, one / oneBare);
        std::printf("%-58s %9.3f s, without triggers %.3f s, ratio %.2f\n", "  the same rows deleted in one statement",
                    removed, removedBare, removed / removedBare);
        // What the first start of this version does on an older file of this size.
        Connection conn(QStringLiteral("rebuild"));
        const QString home = QDir::currentPath();
        // The copy's folder becomes current before the connection is opened. The fuel sums have
        // lost their triggers there, so the upgrade has them to make again.
        QDir::setCurrent(dir.path());
        useDatabase(conn, QString());
        conn.open();
        // The apply run on the copy whose fuel triggers were dropped is what this figure times.
        row("one-time start-up step: the fuel sums made again from the rows", timed([&] { schemaupgrade::apply(conn.handle()); }));
        conn.close();
        // Back to the fleet's folder before the temporary one is removed.
        QDir::setCurrent(home);
    }
    // VmHWM never falls, so this is the highest memory of the whole run.
    std::printf("%-58s %9.1f MiB\n", "peak memory at the end", peakKiB() / 1024.0);
    // The data module is freed last, after every section that read it.
    delete data;
    return 0;
}
