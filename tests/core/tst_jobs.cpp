// The background-job facility: how a job ends, and that nothing it posted outlives the job or
// its receiver.
#include "backend.h"
#include "connection.h"
#include "dberror.h"
#include "job.h"
#include "testsupport.h"

#include <QPointer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

class JobsTest : public QObject {
    Q_OBJECT
private slots:
    // Returned, failed, cancelled while it waits, cancelled in a statement it runs.
    void aJobEndsOnceAndSaysHow_data()
    {
        QTest::addColumn<QString>("work");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("delivered");
        QTest::newRow("returns") << u"return"_s << false << QString() << 1;
        QTest::newRow("fails") << u"fail"_s << false << u"no such table"_s << 0;
        QTest::newRow("cancelled, noticed by the work") << u"wait"_s << true << QString() << 0;
        QTest::newRow("cancelled inside a statement") << u"statement"_s << true << QString() << 0;
    }
    void aJobEndsOnceAndSaysHow()
    {
        QFETCH(QString, work);
        QFETCH(bool, cancelled);
        QFETCH(QString, error);
        QFETCH(int, delivered);
        TestDatabase db;
        Connection conn(u"jobs"_s);
        useDatabase(conn, {});
        std::atomic<bool> started{false};
        int arrived = 0;
        Job job(
            [&](Job::Control &control) {
                started = true;
                if (work == u"fail"_s) {
                    Statement st(control.reader(), u"select * from 无此表"_s);
                } else if (work == u"wait"_s) {
                    for (;;) {
                        control.check();
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    }
                } else if (work == u"statement"_s) {
                    // Endless, until interrupted.
                    Statement st(control.reader(), u"with recursive s(n) as (select 1 union all select n + 1 from s) "
                                                   u"select count(*) from s"_s);
                    st.step();
                }
                control.deliver([&arrived] { ++arrived; });
            },
            conn.readerOpener());
        QSignalSpy finished(&job, &Job::finished);
        job.start();
        QVERIFY(job.running());
        if (cancelled) {
            QTRY_VERIFY(started);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            job.cancel();
        }
        QVERIFY(waitForJobs(&job));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(job.isCancelled(), cancelled);
        QVERIFY2(job.error().startsWith(error), qPrintable(job.error()));
        QCOMPARE(arrived, delivered);
        if (!error.isEmpty())
            QVERIFY_THROWS_EXCEPTION(DbError, job.rethrow());
        else
            job.rethrow();
    }

    // The job, or the receiver, destroyed while what the work posted waits to be delivered:
    // nothing of it arrives and nothing runs on freed memory (the sanitizer run sees to that).
    void nothingPostedOutlivesJobOrReceiver_data()
    {
        QTest::addColumn<bool>("receiverFirst");
        QTest::newRow("the job destroyed first") << false;
        QTest::newRow("the receiver destroyed first") << true;
    }
    void nothingPostedOutlivesJobOrReceiver()
    {
        QFETCH(bool, receiverFirst);
        int arrived = 0;
        auto *receiver = new QObject;
        auto job = std::make_unique<Job>([&arrived](Job::Control &control) {
            for (int i = 0; i < 100; ++i)
                control.deliver([&arrived] { ++arrived; });
            control.progress(1, 1);
        });
        connect(job.get(), &Job::progressed, receiver, [&arrived] { ++arrived; });
        connect(job.get(), &Job::finished, receiver, [&arrived] { ++arrived; });
        std::atomic<bool> ended{false};
        connect(job.get(), &QObject::destroyed, [&ended] { ended = true; });
        job->start();
        // Until the work has posted everything, without delivering any of it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (receiverFirst) {
            delete receiver;
            QTest::qWait(20);
            QCOMPARE(arrived, 100); // what the work delivered through the job itself still comes
            job.reset();
        } else {
            job.reset();
            QTest::qWait(20);
            QCOMPARE(arrived, 0);
            delete receiver;
        }
        QVERIFY(ended);
    }
};

QTEST_MAIN(JobsTest)
#include "tst_jobs.moc"
