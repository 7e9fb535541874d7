/*
 * Runs a piece of work on a std::thread of its own and brings everything it hands back to the
 * user-interface thread as queued calls on the job object. Control is the work's side of it: it
 * reads the cancel flag, opens reader connections with the opener and registers them under the
 * mutex so that cancel() can interrupt them, merges progress figures, and queues deliveries. run()
 * catches what the work throws, destroys the readers on the work's thread, and posts finished()
 * with the error and failure, both dropped when the job was cancelled.
 */
#include "job.h"
#include "backend.h"
#include "dberror.h"

#include <QEventLoop>
#include <QMetaObject>
#include <exception>

void Job::Control::check() const
{
    if (cancelled())
        throw Cancelled{};
}

db::Backend *Job::Control::reader()
{
    if (!m_job.m_reader)
        m_job.m_reader = openReader();
    return m_job.m_reader;
}

db::Backend *Job::Control::openReader()
{
    check();
    if (!m_job.m_opener)
        throw DbError(QStringLiteral("No database for this work."));
    std::unique_ptr<db::Backend> db = m_job.m_opener();
    // Taken after opening: either cancel() finds this reader in the list, or this code sees the
    // flag already set and interrupts it itself.
    std::lock_guard lock(m_job.m_mutex);
    // Cancelled while it opened: its first statement fails at once.
    if (m_job.m_cancel)
        db->interrupt();
    m_job.m_readers.push_back(std::move(db));
    return m_job.m_readers.back().get();
}

void Job::Control::progress(qint64 done, qint64 total)
{
    m_job.m_done = done;
    m_job.m_total = total;
    // exchange returns the old value. When a call is already queued, only the stored figures
    // change. For example, progress(10,100) then progress(20,100) before the user-interface thread
    // runs gives one progressed(20,100).
    if (m_job.m_progressPosted.exchange(true))
        return;
    Job *job = &m_job;
    QMetaObject::invokeMethod(job, [job] {
        // Cleared before the emit, so a figure set while the slot runs queues a new call.
        job->m_progressPosted = false;
        emit job->progressed(job->m_done.load(), job->m_total.load());
    }, Qt::QueuedConnection);
}

void Job::Control::deliver(std::function<void()> onUiThread)
{
    QMetaObject::invokeMethod(&m_job, std::move(onUiThread), Qt::QueuedConnection);
}

Job::Job(Work work, Opener opener, QObject *parent)
    : QObject(parent), m_work(std::move(work)), m_opener(std::move(opener))
{
}

Job::~Job()
{
    cancel();
    if (m_thread.joinable())
        m_thread.join();
    // What the thread posted and was not yet delivered goes with this object, unseen.
}

void Job::start()
{
    // The thread stays joinable after its work ends, so a job starts only once.
    if (m_thread.joinable() || m_running)
        return;
    m_running = true;
    m_thread = std::thread([this] { run(); });
}

void Job::cancel()
{
    std::lock_guard lock(m_mutex);
    m_cancel = true;
    for (const auto &db : m_readers)
        db->interrupt();
}

void Job::run()
{
    Control control(*this);
    std::exception_ptr failure;
    QString error;
    try {
        m_work(control);
    } catch (const Cancelled &) {
    } catch (const DbError &e) {
        failure = std::current_exception();
        error = e.message();
    } catch (const std::exception &e) {
        failure = std::current_exception();
        error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failure = std::current_exception();
        error = QStringLiteral("Unexpected failure.");
    }
    {
        std::lock_guard lock(m_mutex);
        // The readers are destroyed under the mutex, so a cancel() running meanwhile never
        // interrupts a freed connection.
        m_reader = nullptr;
        m_readers.clear();
    }
    // An interrupted statement fails: that is the work given up, not a failure.
    if (m_cancel) {
        failure = nullptr;
        error.clear();
    }
    // m_running turns false only here, so running() holds until finished() is delivered.
    QMetaObject::invokeMethod(this, [this, error, failure] {
        m_error = error;
        m_failure = failure;
        m_running = false;
        emit finished();
    }, Qt::QueuedConnection);
}

void Job::rethrow() const
{
    if (m_failure)
        std::rethrow_exception(m_failure);
}

void Job::startAndWait()
{
    QEventLoop loop;
    connect(this, &Job::finished, &loop, &QEventLoop::quit);
    start();
    if (m_running)
        loop.exec();
}

void Job::alongside(const std::function<void()> &beside, const std::function<void()> &here)
{
    std::exception_ptr failed;
    std::thread other([&] {
        try {
            beside();
        } catch (...) {
            failed = std::current_exception();
        }
    });
    try {
        here();
    } catch (...) {
        // Joined before rethrowing, since destroying a joinable std::thread calls std::terminate;
        // a failure of beside is then dropped.
        other.join();
        throw;
    }
    other.join();
    if (failed)
        std::rethrow_exception(failed);
}

int Job::cores()
{
    // May be 0 when the count cannot be told.
    return int(std::thread::hardware_concurrency());
}

void Job::endAll(QObject *owner)
{
    const QList<Job *> jobs = owner->findChildren<Job *>(Qt::FindDirectChildrenOnly);
    // Every job is cancelled first; each destructor then joins its thread.
    for (Job *job : jobs)
        job->cancel();
    qDeleteAll(jobs);
}
