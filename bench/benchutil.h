#pragma once
// What every benchmark measures with: one timing and the median of several.
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Fn>
double timed(Fn fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return t.nsecsElapsed() / 1e9;
}

struct ProgramRun {
    double main = 0, login = 0, loaded = 0;
    double peakMiB = 0;
};

// Starts "benchmarks program" in a folder and times, from outside, its main window and
// login dialog as the program reports them.
inline ProgramRun runProgramIn(const QString &folder, const QString &benchmarks)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    ProgramRun run;
    QElapsedTimer clock;
    clock.start();
    p.start(benchmarks, {QStringLiteral("program")});
    QByteArray pending;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable()) {
        if (!p.canReadLine())
            p.waitForReadyRead(50);
        while (p.canReadLine()) {
            const QList<QByteArray> words = p.readLine().trimmed().split(' ');
            const double now = clock.nsecsElapsed() / 1e9;
            if (words.first() == "main")
                run.main = now;
            else if (words.first() == "login")
                run.login = now;
            else if (words.first() == "loaded")
                run.loaded = now;
            else if (words.first() == "peak" && words.size() > 1)
                run.peakMiB = words[1].toLong() / 1024.0;
        }
    }
    p.waitForFinished(-1);
    return run;
}
