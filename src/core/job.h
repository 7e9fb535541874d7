#pragma once
#include <QObject>
#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace db {
class Backend;
}

// Work given up before its end. Work throws it where it notices that its job was cancelled
// (Job::Control::check); the job then ends as cancelled and reports nothing else.
struct Cancelled {};

// The one way work leaves the user-interface thread. A job runs its work on a thread of its
// own, on reader connections opened there with the job's opener; cancelling interrupts the
// statements they run. What the work hands back (progress, results, its end) is delivered on
// the user-interface thread through the job itself: a job destroyed first cancels and waits
// for its thread, and whatever it still had on its way is dropped unseen, so nothing arrives
// at a receiver that is gone and nothing runs on freed memory. A window keeps its jobs as
// children (or members) and connects to them with itself as the context.
class Job : public QObject {
    Q_OBJECT
public:
    using Opener = std::function<std::unique_ptr<db::Backend>()>;

    // What the work sees on its thread.
    class Control {
    public:
        bool cancelled() const { return m_job.m_cancel.load(); }
        // Throws Cancelled once the job is cancelled.
        void check() const;
        // The job's cancel, for readers that look at it between rows.
        const std::atomic<bool> *flag() const { return &m_job.m_cancel; }
        // The job's reader connection, opened on first use on this thread. Throws DbError.
        db::Backend *reader();
        // Another reader connection of the work's own, kept until the work ends. Throws DbError.
        db::Backend *openReader();
        // The work's progress, delivered as progressed(); a newer figure overtakes one not yet shown.
        void progress(qint64 done, qint64 total);
        // Runs on the user-interface thread through the job, in the order given, before
        // finished(); dropped when the job is destroyed first.
        void deliver(std::function<void()> onUiThread);

    private:
        friend class Job;
        explicit Control(Job &job) : m_job(job) {}
        Job &m_job;
    };
    using Work = std::function<void(Control &)>;

    explicit Job(Work work, Opener opener = {}, QObject *parent = nullptr);
    ~Job() override; // cancels and waits for the work; nothing more is delivered

    void start();
    // From any thread: the work stops soon, its statements interrupted; finished() still comes.
    void cancel();
    bool isCancelled() const { return m_cancel.load(); }
    // From start() until finished() has been delivered.
    bool running() const { return m_running; }
    // After finished(): why the work failed (a database error's text); empty when it did not
    // or when it was cancelled.
    QString error() const { return m_error; }
    // After finished(): throws what the work failed with, as it was thrown; returns when it did not fail.
    void rethrow() const;
    // Starts the job and runs the user-interface's events until finished() has been
    // delivered: for a modal window whose steps follow one another (the import's).
    void startAndWait();

    // Runs beside on a thread of its own while here runs on the calling thread; returns when
    // both have. For work that reads two parts of something at once.
    static void alongside(const std::function<void()> &beside, const std::function<void()> &here);
    // The cores the machine has, for work that would split itself.
    static int cores();
    // Ends the jobs owner holds as its direct children: every one is cancelled first, so that
    // they stop together, then each is waited for and deleted. For a window's destructor.
    static void endAll(QObject *owner);

signals:
    void progressed(qint64 done, qint64 total);
    // Once, after everything the work delivered: it returned, failed (error()) or was
    // cancelled (isCancelled()).
    void finished();

private:
    void run();

    Work m_work;
    Opener m_opener;
    std::atomic<bool> m_cancel{false};
    std::mutex m_mutex;                          // guards the readers while they are interrupted
    std::vector<std::unique_ptr<db::Backend>> m_readers; // the work's thread opens and closes them
    db::Backend *m_reader = nullptr;
    std::atomic<qint64> m_done{0}, m_total{0};
    std::atomic<bool> m_progressPosted{false};
    bool m_running = false; // user-interface thread
    QString m_error;        // user-interface thread, set as finished() is delivered
    std::exception_ptr m_failure;
    std::thread m_thread;
};
