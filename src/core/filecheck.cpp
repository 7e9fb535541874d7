#include "filecheck.h"
#include "connection.h"
#include "job.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <chrono>
#include <thread>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Pages copied under one read lock: short enough that a desk's commit never waits long.
constexpr int kPagesPerStep = 256;
// A file that other desks keep changing starts the copy over; after this many the check gives up.
constexpr int kMaxRestarts = 20;

struct Handle {
    sqlite3 *db = nullptr;
    Handle() = default;
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle() { close(); }
    void close()
    {
        sqlite3_close(db);
        db = nullptr;
    }
};

// Lines of the quick check that name values the table's own checks would refuse (rows put in
// by other means) rather than damaged pages.
bool valueLine(const QByteArray &text)
{
    return text.startsWith("CHECK constraint failed") || text.startsWith("NULL value in");
}

} // namespace

FileCheck::FileCheck(Connection &connection, QObject *parent)
    : QObject(parent), m_path(connection.databaseFile())
{
}

FileCheck::~FileCheck() = default;

bool FileCheck::readOnly(Connection &connection)
{
    if (sqlite3_db_readonly(connection.sqliteHandle(), "main") == 1)
        return true;
    const QFileInfo file(connection.databaseFile());
    // The journal of every write is made beside the file.
    return ::access(QFile::encodeName(file.absoluteFilePath()).constData(), W_OK) != 0
           || ::access(QFile::encodeName(file.absolutePath()).constData(), W_OK) != 0;
}

QString FileCheck::readOnlyNotice()
{
    return QStringLiteral("数据库文件只读，修改将无法保存。\n可以查看数据，但不能添加、修改或删除。");
}

QString FileCheck::damagedNotice()
{
    return QStringLiteral("数据库文件已损坏，继续录入可能丢失数据。\n请用“数据恢复”从最近的备份恢复数据。");
}

void FileCheck::start()
{
    if (m_job)
        return;
    m_job = std::make_unique<Job>([this](Job::Control &control) {
        // The check reads the whole file, papers and all: it yields the processor and the disk to
        // whatever the user does meanwhile.
        const pid_t thread = pid_t(::syscall(SYS_gettid));
        ::setpriority(PRIO_PROCESS, id_t(thread), 19);
        ::syscall(SYS_ioprio_set, 1 /* one thread */, thread, 3 << 13 /* idle class */);
        const Outcome outcome = checkPages(m_path, control.flag());
        control.deliver([this, outcome] { emit finished(outcome); });
    }, Job::Opener(), this);
    m_job->start();
}

bool FileCheck::running() const
{
    return m_job && m_job->running();
}

FileCheck::Outcome FileCheck::checkPages(const QString &path, const std::atomic<bool> *stop)
{
    const auto stopped = [stop] { return stop && stop->load(); };
    Handle source, copy;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &source.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr)
        != SQLITE_OK)
        return Outcome::Unknown;
    // An empty name: a private file that SQLite removes itself, even when the program is killed.
    if (sqlite3_open_v2("", &copy.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK)
        return Outcome::Unknown;

    sqlite3_backup *backup = sqlite3_backup_init(copy.db, "main", source.db, "main");
    if (!backup)
        return Outcome::Unknown;
    int rc = SQLITE_OK;
    int restarts = 0;
    int remaining = -1;
    while (!stopped()) {
        rc = sqlite3_backup_step(backup, kPagesPerStep);
        if (rc == SQLITE_DONE)
            break;
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            // A desk is committing: let it finish.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (rc != SQLITE_OK)
            break;
        // Another desk wrote meanwhile: the copy starts over.
        const int now = sqlite3_backup_remaining(backup);
        if (remaining >= 0 && now > remaining && ++restarts > kMaxRestarts)
            break;
        remaining = now;
    }
    sqlite3_backup_finish(backup);
    if (stopped())
        return Outcome::Unknown;
    if (rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB)
        return Outcome::Damaged;
    if (rc != SQLITE_DONE)
        return Outcome::Unknown;
    source.close();

    // The start-up counts damage only: values refused by a table's checks are rows put in by
    // other means, and the file still works.
    const Findings found = quickCheck(copy.db, stop);
    if (found.damage > 0)
        return Outcome::Damaged;
    return found.complete ? Outcome::Sound : Outcome::Unknown;
}

FileCheck::Findings FileCheck::quickCheck(sqlite3 *db, const std::atomic<bool> *stop)
{
    Findings found;
    const auto stopped = [stop] { return stop && stop->load(); };
    sqlite3_progress_handler(db, 10000, [](void *flag) { return flag && static_cast<std::atomic<bool> *>(flag)->load() ? 1 : 0; },
                             const_cast<std::atomic<bool> *>(stop));
    const auto corrupt = [db] {
        const int code = sqlite3_errcode(db);
        return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
    };
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) != SQLITE_OK) {
        if (corrupt()) {
            found.damage = 1;
            found.complete = true;
        }
        sqlite3_finalize(st);
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
        return found;
    }
    int rc = SQLITE_OK;
    for (;;) {
        rc = sqlite3_step(st);
        if (rc != SQLITE_ROW)
            break;
        const char *line = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        const QByteArray text(line ? line : "");
        if (text == "ok")
            continue;
        ++(valueLine(text) ? found.values : found.damage);
    }
    found.complete = rc == SQLITE_DONE;
    if (rc != SQLITE_DONE && !stopped() && corrupt()) {
        ++found.damage;
        found.complete = true;
    }
    sqlite3_finalize(st);
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    return found;
}
