// Whole-database copies of a connection: backup to a file and restore from one.
#include "connection.h"
#include "dberror.h"
#include "filecheck.h"
#include "job.h"
#include "l10n.h"
#include "safewrite.h"

#include <QCoreApplication>
#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <filesystem>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::function<void()> g_copyFault;

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

bool sameFile(const QString &a, const QString &b)
{
    std::error_code ec;
    return std::filesystem::equivalent(fsPath(a), fsPath(b), ec) && !ec;
}

DbError errorOf(sqlite3 *db)
{
    return DbError(l10n::systemText(QString::fromUtf8(sqlite3_errmsg(db))), DbError::sqliteKind(sqlite3_errcode(db)));
}

// Copies every page of one database into another in a single step: the destination
// is written in one transaction, the source read under one read lock.
void copyPages(sqlite3 *from, sqlite3 *to)
{
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        throw errorOf(to);
    const int step = sqlite3_backup_step(backup, -1);
    const int finish = sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE || finish != SQLITE_OK) {
        const int code = step != SQLITE_DONE ? step : finish;
        // The disk's own cause where the engine saw one (a full disk, a size limit).
        const int system = sqlite3_system_errno(to);
        if (system == ENOSPC || system == EDQUOT || system == EFBIG || system == EIO)
            throw DbError(safewrite::reason(system) + QStringLiteral("。"),
                          system == EIO ? DbError::Kind::IoError : DbError::Kind::DiskFull);
        throw DbError(l10n::systemText(QString::fromUtf8(sqlite3_errstr(code))), DbError::sqliteKind(code));
    }
}

// Every table of the program is there.
void checkTables(sqlite3 *db)
{
    QSet<QString> tables;
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "select name from sqlite_master where type='table'", -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            throw errorOf(db);
        }
        while (sqlite3_step(st) == SQLITE_ROW)
            tables.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))));
        sqlite3_finalize(st);
    }
    for (const QString &table : Connection::requiredTables())
        if (!tables.contains(table))
            throw DbError(QStringLiteral("no such table: %1").arg(table));
}

// The page check of a backup, as the restore and the backup's check count it. Both open the file
// read-only, and a read-only connection leaves the CHECK constraints out of SQLite's quick
// check; the rule does not rest on that: values a table's own checks would refuse do not count
// here, as they do not at start (FileCheck), so a copy of a file the start-up calls sound is
// never refused as damaged. Damage, or a check that could not run to its end, refuses it.
bool soundPages(sqlite3 *db)
{
    // Mapped reading makes the check cheaper.
    sqlite3_exec(db, "PRAGMA mmap_size=1073741824", nullptr, nullptr, nullptr);
    const FileCheck::Findings found = FileCheck::quickCheck(db);
    return found.complete && found.damage == 0;
}

// The same on a connection of its own, for running beside the copy.
bool soundPagesOfFile(const QString &path)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
              && soundPages(db);
    sqlite3_close(db);
    return ok;
}

// The hidden copy a backup writes beside its target, before it takes the target's place:
// ".daily.cars.vizuvu-part.Ab12Cd". The mark in the name is the program's own, so that a copy
// left by a killed backup is known by its name whatever it holds: one killed midway may not
// even have its first page yet.
QString partTemplate(const QFileInfo &target)
{
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".vizuvu-part.XXXXXX");
}

// Removes what backups killed before their copy took its place left in folder: the hidden
// copies of a backup file and their journals. A copy that a running backup still writes is
// locked by it and stays. Copies named by older versions (".daily.cars.Ab12Cd", of the target
// or of any ".cars" file) carry no mark: they go only when empty, a database, or beside their
// journal; any other file of such a name is the user's and stays.
void removeLeftovers(const QString &folder, const QString &targetName)
{
    static const QRegularExpression partName(QStringLiteral(R"(^\..+\.vizuvu-part\.[A-Za-z0-9]{6}$)"));
    static const QRegularExpression olderName(QStringLiteral(R"(^\.(.+)\.[A-Za-z0-9]{6}$)"));
    const auto isOlder = [&targetName](const QString &name) {
        const auto m = olderName.match(name);
        return m.hasMatch()
               && (m.captured(1) == targetName || m.captured(1).endsWith(QStringLiteral(".cars"), Qt::CaseInsensitive));
    };
    QDir dir(folder);
    const QStringList hidden = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : hidden) {
        const bool marked = partName.match(name).hasMatch();
        if (!marked && !isOlder(name))
            continue;
        const QString path = dir.absoluteFilePath(name);
        const QByteArray local = QFile::encodeName(path);
        const int fd = ::open(local.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        struct stat info {};
        bool ours = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
        if (ours && !marked) {
            char header[16] = {};
            const ssize_t got = ::read(fd, header, sizeof header);
            ours = got == 0 || (got == 16 && std::memcmp(header, "SQLite format 3", 16) == 0)
                   || hidden.contains(name + QStringLiteral("-journal"));
        }
        if (ours && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            QFile::remove(path + QStringLiteral("-journal"));
            QFile::remove(path);
        }
        ::close(fd);
    }
    // A journal whose copy is gone belongs to nothing.
    for (const QString &name : hidden) {
        if (!name.endsWith(QStringLiteral("-journal")))
            continue;
        const QString part = name.chopped(8);
        if ((partName.match(part).hasMatch() || isOlder(part)) && !dir.exists(part))
            dir.remove(name);
    }
}

} // namespace

void Connection::setCopyFault(std::function<void()> fault)
{
    g_copyFault = std::move(fault);
}

QStringList Connection::requiredTables()
{
    return {QStringLiteral("车辆登记"), QStringLiteral("驾驶人员"), QStringLiteral("维修费用"), QStringLiteral("燃料费用"),
            QStringLiteral("洗车费用"), QStringLiteral("养路费用"), QStringLiteral("停车费用"), QStringLiteral("保险费用"),
            QStringLiteral("年审费用"), QStringLiteral("路桥费用"), QStringLiteral("其它费用"), QStringLiteral("使用记录"),
            QStringLiteral("事故管理"), QStringLiteral("发货台帐"), QStringLiteral("费用合计"), QStringLiteral("工作人员"),
            QStringLiteral("cldt"),     QStringLiteral("ltcp"),     QStringLiteral("ltdj"),     QStringLiteral("warning")};
}

QString Connection::databaseFile()
{
    const char *name = sqlite3_db_filename(sqliteHandle(), "main");
    return name && *name ? QString::fromUtf8(name) : dataSource();
}

void Connection::backupTo(const QString &path)
{
    sqlite3 *source = sqliteHandle();
    const QFileInfo target(path);
    // Replacing the live file would leave the connections on an unlinked file.
    if (sameFile(databaseFile(), path))
        throw DbError(QCoreApplication::translate("DbError", "The backup file is the database itself."));
    if (target.isDir())
        throw DbError(QCoreApplication::translate("DbError", "'%1' is a folder.").arg(path));

    // What an earlier backup that was killed midway left beside its target goes first.
    removeLeftovers(target.absolutePath(), target.fileName());

    // The copy stays open and locked until it has taken the target's place (or is removed):
    // another desk's backup into the same folder leaves it alone meanwhile.
    QTemporaryFile part(partTemplate(target));
    errno = 0;
    if (!part.open())
        safewrite::throwFailure(path, errno);
    ::flock(part.handle(), LOCK_EX);
    const QString journal = part.fileName() + QStringLiteral("-journal");

    sqlite3 *copy = nullptr;
    try {
        if (sqlite3_open_v2(part.fileName().toUtf8().constData(), &copy, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw errorOf(copy);
        copyPages(source, copy);
        const int closed = sqlite3_close(copy);
        copy = nullptr;
        if (closed != SQLITE_OK)
            throw DbError(QCoreApplication::translate("DbError", "The backup file could not be closed."));
        if (g_copyFault)
            g_copyFault();
    } catch (...) {
        // The copy goes with the part file; its journal, should one be left, goes too.
        sqlite3_close(copy);
        QFile::remove(journal);
        throw;
    }

    // The temporary file was made for the owner alone: a new backup gets what a new file
    // gets under the user's umask, one written over an older file keeps that file's mode.
    mode_t mode = 0;
    struct stat old {};
    if (::stat(QFile::encodeName(target.absoluteFilePath()).constData(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(QFile::encodeName(part.fileName()).constData(), mode);

    // A journal left beside an earlier file of that name would be played into the new one.
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(target.absoluteFilePath() + QLatin1String(suffix));
    std::error_code ec;
    // The copy reaches the disk before it takes the target's place.
    if (::fsync(part.handle()) != 0)
        safewrite::throwFailure(path, errno);
    std::filesystem::rename(fsPath(part.fileName()), fsPath(target.absoluteFilePath()), ec);
    if (ec)
        safewrite::throwFailure(path, ec.value());
    part.setAutoRemove(false);
}

void Connection::checkBackup(const QString &path)
{
    static QAtomicInt serial;
    Connection file(QStringLiteral("backup-check-%1").arg(serial.fetchAndAddRelaxed(1)));
    file.m_source = QFileInfo(path).absoluteFilePath();
    file.m_password = m_password;
    file.m_readOnly = true;
    file.m_serverSet = true; // a backup is always a file, whatever database.conf names
    file.open();
    checkTables(file.m_db);
    if (!soundPages(file.m_db))
        throw DbError(QCoreApplication::translate("DbError", "The file is damaged."));
}

Connection::Restore Connection::restoreFrom(const QString &path, QString *error)
{
    auto fail = [error](Restore outcome, const QString &text) {
        if (error)
            *error = text;
        return outcome;
    };
    sqlite3 *live = nullptr;
    try {
        live = sqliteHandle();
    } catch (const DbError &e) {
        return fail(Restore::Failed, e.message());
    }
    if (!QFileInfo(path).isFile() || sameFile(databaseFile(), path))
        return fail(Restore::WrongFile, QCoreApplication::translate("DbError", "Not a backup file."));

    static QAtomicInt serial;
    Connection file(QStringLiteral("backup-source-%1").arg(serial.fetchAndAddRelaxed(1)));
    file.m_source = QFileInfo(path).absoluteFilePath();
    file.m_password = m_password;
    file.m_readOnly = true;
    file.m_serverSet = true; // a backup is always a file, whatever database.conf names
    try {
        file.open();
        checkTables(file.m_db);
    } catch (const DbError &e) {
        return fail(Restore::WrongFile, e.message());
    }

    // The page check reads the whole file, as the copy does: it runs beside the copy, and
    // the copy is committed only once the check has passed. Until then the old content
    // stays, and a failed check rolls the copy back.
    bool sound = false;
    sqlite3_backup *backup = nullptr;
    QString initError;
    int rc = SQLITE_OK;
    Job::alongside([&] { sound = soundPagesOfFile(file.m_source); },
                   [&] {
                       backup = sqlite3_backup_init(live, "main", file.m_db, "main");
                       if (!backup) {
                           initError = QString::fromUtf8(sqlite3_errmsg(live));
                           return;
                       }
                       // All pages but the last, whose step would commit.
                       rc = sqlite3_backup_step(backup, 0);
                       while (rc == SQLITE_OK && sqlite3_backup_remaining(backup) > 1)
                           rc = sqlite3_backup_step(backup, std::min(4096, sqlite3_backup_remaining(backup) - 1));
                   });
    if (!backup)
        return fail(Restore::Failed, initError);
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        sqlite3_backup_finish(backup);
        return fail(Restore::Failed, QString::fromUtf8(sqlite3_errstr(rc)));
    }
    if (!sound) {
        // Stopped before it is complete: the destination's transaction rolls back.
        sqlite3_backup_finish(backup);
        return fail(Restore::WrongFile, QCoreApplication::translate("DbError", "The file is damaged."));
    }
    if (rc != SQLITE_DONE)
        rc = sqlite3_backup_step(backup, -1);
    const int finish = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE || finish != SQLITE_OK)
        return fail(Restore::Failed, QString::fromUtf8(sqlite3_errstr(rc != SQLITE_DONE ? rc : finish)));
    return Restore::Done;
}
