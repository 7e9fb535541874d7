/*
 * Creates a new database from a schema script, either as a SQLite file or on a PostgreSQL server,
 * together with a security table holding one salted password hash. The file is built under a
 * ".part" name and renamed only after its transaction commits. If a step fails, the partial file
 * is removed. On the server, a database that already has the security table only gets the upgrade
 * steps it lacks, and the function returns false. Otherwise domains, a collation, a date()
 * function, the translated script and the security row are all created inside one transaction, the
 * upgrade steps follow, and the function returns true.
 */
#include "dbcreate.h"
#include "connection.h"
#include "datamodule.h"
#include "dberror.h"
#include "pgbackend.h"
#include "sqltranslate.h"
#include "schemaupgrade.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <sqlite3.h>

namespace {

void run(sqlite3 *db, const QByteArray &sql)
{
    // sqlite3_exec runs every statement in the text. Its own message is preferred over
    // sqlite3_errmsg and is freed before being thrown as a DbError.
    char *error = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString text = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw DbError(text);
    }
}

} // namespace

void createDatabase(const QString &schemaPath, const QString &outPath, const QString &password)
{
    // An existing database file is never overwritten.
    if (QFileInfo::exists(outPath))
        throw DbError(QStringLiteral("%1 exists already").arg(outPath));
    QFile schemaFile(schemaPath);
    if (!schemaFile.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("cannot read %1").arg(schemaPath));
    const QByteArray schema = schemaFile.readAll();

    const QString tempPath = outPath + QStringLiteral(".part");
    // Clears away any part file left by an earlier run that failed.
    QFile::remove(tempPath);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(tempPath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        // The handle is closed even when opening fails, since sqlite3_open_v2 can still hand one
        // back.
        sqlite3_close(db);
        throw DbError(QStringLiteral("cannot create %1").arg(tempPath));
    }
    const QString table = QString::fromUtf8(Connection::SecurityTable);
    try {
        // The schema, the security table and its row are committed together.
        run(db, "BEGIN");
        run(db, schema);
        run(db, QStringLiteral("CREATE TABLE \"%1\" (salt blob, hash blob, rounds integer)").arg(table).toUtf8());
        QByteArray salt(16, Qt::Uninitialized);
        // Four 32-bit words fill the 16 bytes of salt.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
        const int rounds = 20000;
        const QByteArray hash = Connection::passwordHash(password, salt, rounds);
        // The salt and the hash are written in as hex blob literals.
        run(db, QStringLiteral("INSERT INTO \"%1\" VALUES (x'%2', x'%3', %4)")
                    .arg(table, QString::fromLatin1(salt.toHex()), QString::fromLatin1(hash.toHex()))
                    .arg(rounds)
                    .toUtf8());
        run(db, "COMMIT");
    } catch (...) {
        sqlite3_close(db);
        QFile::remove(tempPath);
        throw;
    }
    sqlite3_close(db);
    // The file only appears under outPath once complete; if the rename fails, the part file is
    // deleted.
    if (!QFile::rename(tempPath, outPath)) {
        QFile::remove(tempPath);
        throw DbError(QStringLiteral("cannot rename %1").arg(tempPath));
    }
}

bool createServerDatabase(const QString &schemaPath, const QString &uri, const QString &password, QStringList *taken)
{
    QFile schemaFile(schemaPath);
    if (!schemaFile.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("cannot read %1").arg(schemaPath));
    // The script is split into single statements so that each one can be translated on its own.
    const QStringList statements = sqltranslate::splitScript(QString::fromUtf8(schemaFile.readAll()));

    const std::unique_ptr<db::Backend> server = db::openPostgres(uri);
    const QString table = QString::fromUtf8(Connection::SecurityTable);
    // Steps through every result row. A failure is rethrown with the statement text appended, so
    // the message names the line of the script that failed.
    auto run = [&](const QString &sql) {
        try {
            Statement st(server.get(), sql);
            while (st.step()) {
            }
        } catch (const DbError &e) {
            throw DbError(QStringLiteral("%1 in: %2").arg(e.message(), sql));
        }
    };
    {
        Statement st(server.get(), QStringLiteral("select count(*) from pg_tables where tablename = ?"));
        st.bind(1, table);
        st.step();
        if (st.columnInt64(0) > 0) {
            // A database made by an older makedb: every step of the upgrade list it lacks.
            for (const schemaupgrade::Step &step : schemaupgrade::apply(server.get()))
                if (taken)
                    *taken << step.describe();
            return false;
        }
    }
    server->inTransaction([&] {
        // The file's declared kinds, so both engines give each column the same kind.
        run(QStringLiteral("create domain datetime as double precision"));
        run(QStringLiteral("create domain longtext as text"));
        run(QStringLiteral("create domain variant as text"));
        run(QStringLiteral("create domain long as integer"));
        // User names compare without regard to letter case, as the file's NOCASE column does.
        run(QStringLiteral("create collation nocase (provider = icu, locale = 'und-u-ks-level2', deterministic = false)"));
        // Today as days since 1899-12-30 in the seat's time zone, as the file's expression counts.
        run(QStringLiteral("create function date() returns double precision language sql stable "
                           "as $$ select (current_date - date '1899-12-30')::double precision $$"));
        for (const QString &statement : statements)
            run(sqltranslate::translate(statement, db::Dialect::PostgreSQL).sql);
        // The security table uses bytea for the server's blobs.
        run(sqltranslate::translate(QStringLiteral("CREATE TABLE \"%1\" (salt bytea, hash bytea, rounds integer)").arg(table),
                                    db::Dialect::PostgreSQL)
                .sql);
        QByteArray salt(16, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
        const int rounds = 20000;
        const QByteArray hash = Connection::passwordHash(password, salt, rounds);
        run(QStringLiteral("INSERT INTO \"%1\" (salt, hash, rounds) VALUES (decode('%2', 'hex'), decode('%3', 'hex'), %4)")
                .arg(table, QString::fromLatin1(salt.toHex()), QString::fromLatin1(hash.toHex()))
                .arg(rounds));
    });
    // What the script may not hold yet.
    for (const schemaupgrade::Step &step : schemaupgrade::apply(server.get()))
        if (taken)
            *taken << step.describe();
    return true;
}
