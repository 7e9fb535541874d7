// Whole-database copies of a connection: backup to a file and restore from one.
#include "connection.h"
#include "dberror.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>
#include <filesystem>
#include <sqlite3.h>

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
    return DbError(QString::fromUtf8(sqlite3_errmsg(db)));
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
        const char *text = sqlite3_errstr(step != SQLITE_DONE ? step : finish);
        throw DbError(QString::fromUtf8(text));
    }
}

void run(sqlite3 *db, const QString &sql)
{
    Statement st(db, sql);
    while (st.step()) {
    }
}

// Every table of the program is there and the file is not damaged.
void checkContent(sqlite3 *db)
{
    QSet<QString> tables;
    {
        Statement st(db, QStringLiteral("select name from sqlite_master where type='table'"));
        while (st.step())
            tables.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.handle(), 0))));
    }
    for (const QString &table : Connection::requiredTables())
        if (!tables.contains(table))
            throw DbError(QStringLiteral("no such table: %1").arg(table));

    Statement st(db, QStringLiteral("PRAGMA quick_check"));
    if (!st.step() || QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.handle(), 0))) != u"ok")
        throw DbError(QStringLiteral("The file is damaged."));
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
    const char *name = sqlite3_db_filename(handle(), "main");
    return name && *name ? QString::fromUtf8(name) : dataSource();
}

void Connection::backupTo(const QString &path)
{
    sqlite3 *source = handle();
    const QFileInfo target(path);
    // Replacing the live file would leave the connections on an unlinked file.
    if (sameFile(databaseFile(), path))
        throw DbError(QStringLiteral("The backup file is the database itself."));
    if (target.isDir())
        throw DbError(QStringLiteral("'%1' is a folder.").arg(path));

    QTemporaryFile part(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!part.open())
        throw DbError(part.errorString());
    part.close();

    sqlite3 *copy = nullptr;
    if (sqlite3_open_v2(part.fileName().toUtf8().constData(), &copy, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const DbError error = errorOf(copy);
        sqlite3_close(copy);
        throw error;
    }
    try {
        copyPages(source, copy);
    } catch (...) {
        sqlite3_close(copy);
        throw;
    }
    if (sqlite3_close(copy) != SQLITE_OK)
        throw DbError(QStringLiteral("The backup file could not be closed."));
    if (g_copyFault)
        g_copyFault();

    std::error_code ec;
    std::filesystem::rename(fsPath(part.fileName()), fsPath(target.absoluteFilePath()), ec);
    if (ec)
        throw DbError(QString::fromLocal8Bit(ec.message().c_str()));
    part.setAutoRemove(false);
}

void Connection::checkBackup(const QString &path)
{
    static QAtomicInt serial;
    Connection file(QStringLiteral("backup-check-%1").arg(serial.fetchAndAddRelaxed(1)));
    file.m_source = QFileInfo(path).absoluteFilePath();
    file.m_password = m_password;
    file.m_readOnly = true;
    file.open();
    checkContent(file.m_db);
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
        live = handle();
    } catch (const DbError &e) {
        return fail(Restore::Failed, e.message());
    }
    if (!QFileInfo(path).isFile() || sameFile(databaseFile(), path))
        return fail(Restore::WrongFile, QStringLiteral("Not a backup file."));

    static QAtomicInt serial;
    Connection file(QStringLiteral("backup-source-%1").arg(serial.fetchAndAddRelaxed(1)));
    file.m_source = QFileInfo(path).absoluteFilePath();
    file.m_password = m_password;
    file.m_readOnly = true;
    try {
        file.open();
        // The check and the copy see the same content: both run under one read transaction.
        run(file.m_db, QStringLiteral("BEGIN"));
        checkContent(file.m_db);
    } catch (const DbError &e) {
        return fail(Restore::WrongFile, e.message());
    }
    try {
        copyPages(file.m_db, live);
    } catch (const DbError &e) {
        return fail(Restore::Failed, e.message());
    }
    run(file.m_db, QStringLiteral("COMMIT"));
    return Restore::Done;
}
