#include "connection.h"
#include "datetime.h"
#include "dberror.h"
#include "sqltranslate.h"

#include <QDir>
#include <QFileInfo>
#include <QPasswordDigestor>
#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>
#include <sqlite3.h>

namespace {

DbError sqliteError(sqlite3 *db)
{
    return DbError(QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace

// ---------------------------------------------------------------- Statement

Statement::Statement(sqlite3 *db, const QString &sql) : m_db(db)
{
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK) {
        const DbError error = sqliteError(db);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw error;
    }
    if (!m_stmt)
        throw DbError(QStringLiteral("Command text does not return a result set."));
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

void Statement::bind(const QString &name, const QVariant &value)
{
    const QString key = name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name;
    const int index = sqlite3_bind_parameter_index(m_stmt, key.toUtf8().constData());
    if (index > 0)
        bindValue(m_stmt, index, value);
}

void Statement::bind(int index, const QVariant &value)
{
    bindValue(m_stmt, index, value);
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const DbError error = sqliteError(m_db);
    sqlite3_reset(m_stmt);
    throw error;
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
}

void bindValue(sqlite3_stmt *stmt, int index, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::QDate:
        sqlite3_bind_double(stmt, index, days::fromDate(value.toDate()));
        return;
    case QMetaType::QDateTime:
        sqlite3_bind_double(stmt, index, days::fromDateTime(value.toDateTime()));
        return;
    case QMetaType::QTime:
        sqlite3_bind_double(stmt, index, days::fromTime(value.toTime()));
        return;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        sqlite3_bind_int64(stmt, index, value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(stmt, index, value.toDouble());
        return;
    default: {
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    }
}

// ---------------------------------------------------------------- Connection

Connection::Connection(const QString &name) : m_name(name) {}

Connection::~Connection()
{
    close();
}

void Connection::setConnectionString(const QString &text)
{
    m_connectionString = text;
    m_source.clear();
    m_password.clear();
    for (const QString &part : text.split(QLatin1Char(';'))) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = part.left(eq).trimmed();
        const QString value = part.mid(eq + 1);
        if (key.compare(QLatin1String("Data Source"), Qt::CaseInsensitive) == 0)
            m_source = value.trimmed();
        else if (key.compare(QLatin1String("Jet OLEDB:Database Password"), Qt::CaseInsensitive) == 0)
            m_password = value;
    }
}

QString Connection::dataSource() const
{
    return QDir::current().absoluteFilePath(m_source);
}

QByteArray Connection::passwordHash(const QString &password, const QByteArray &salt, int rounds)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, rounds, 32);
}

void Connection::open()
{
    if (m_db)
        return;
    const QString path = dataSource();
    if (m_source.isEmpty() || !QFileInfo(path).isFile())
        throw DbError(QStringLiteral("Could not find file '%1'.").arg(path));

    {
        QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                         : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        // mode=rw: an absent file is an error, never a new empty database.
        db.setDatabaseName(QStringLiteral("file:%1?mode=%2")
                               .arg(QString::fromLatin1(QUrl::toPercentEncoding(path, "/")),
                                    m_readOnly ? QStringLiteral("ro") : QStringLiteral("rw")));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=2000"));
        if (!db.open()) {
            const QString text = db.lastError().driverText() + QLatin1Char(' ') + db.lastError().databaseText();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            throw DbError(text.trimmed());
        }
        m_db = *static_cast<sqlite3 *const *>(db.driver()->handle().constData());
    }

    try {
        Statement st(m_db, QStringLiteral("select salt, hash, rounds from \"%1\"").arg(QString::fromUtf8(SecurityTable)));
        if (!st.step())
            throw DbError(QStringLiteral("Not a valid password."));
        const QByteArray salt(static_cast<const char *>(sqlite3_column_blob(st.handle(), 0)),
                              sqlite3_column_bytes(st.handle(), 0));
        const QByteArray hash(static_cast<const char *>(sqlite3_column_blob(st.handle(), 1)),
                              sqlite3_column_bytes(st.handle(), 1));
        const qint64 rounds = sqlite3_column_int64(st.handle(), 2);
        // The record is trusted no further than a password is: an empty hash or salt, or a
        // round count that proves nothing or would stall the start, is refused like a wrong one.
        if (salt.isEmpty() || hash.size() != 32 || rounds < MinHashRounds || rounds > MaxHashRounds
            || passwordHash(m_password, salt, int(rounds)) != hash)
            throw DbError(QStringLiteral("Not a valid password."));
    } catch (const DbError &e) {
        close();
        // A file that holds no password record is refused like a wrong password.
        if (e.message().startsWith(QLatin1String("no such table")))
            throw DbError(QStringLiteral("Not a valid password."));
        throw;
    }
}

void Connection::close()
{
    if (!m_db)
        return;
    m_db = nullptr;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

sqlite3 *Connection::handle()
{
    open();
    return m_db;
}

QString Connection::translateQuery(const QString &jetSql) const
{
    return sqltranslate::translate(jetSql).sql;
}

void Connection::execute(const QString &jetSql, const QVariantMap &params)
{
    const auto st = sqltranslate::translate(jetSql);
    if (st.kind == sqltranslate::Statement::Kind::AlterColumnType) {
        alterColumnType(st.table, st.column, st.type);
        return;
    }
    Statement stmt(handle(), st.sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        stmt.bind(it.key(), it.value());
    while (stmt.step()) {
    }
}

void Connection::inTransaction(const std::function<void()> &work)
{
    // A savepoint nests inside a transaction already open, and starts one otherwise.
    execute(QStringLiteral("SAVEPOINT work"));
    try {
        work();
    } catch (...) {
        execute(QStringLiteral("ROLLBACK TO work"));
        execute(QStringLiteral("RELEASE work"));
        throw;
    }
    execute(QStringLiteral("RELEASE work"));
}

int Connection::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

qint64 Connection::lastInsertRowid() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

// SQLite cannot change a column's type in place: the table is rebuilt with the new
// declared type, its rows and indexes copied, all in one transaction.
void Connection::alterColumnType(const QString &table, const QString &column, const QString &type)
{
    sqlite3 *db = handle();
    QString createSql;
    {
        Statement st(db, QStringLiteral("select sql from sqlite_master where type='table' and name=?"));
        st.bind(1, table);
        if (!st.step())
            throw DbError(QStringLiteral("no such table: %1").arg(table));
        createSql = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.handle(), 0)));
    }
    const QString newSql = sqltranslate::replaceColumnType(createSql, column, type);
    if (newSql.isEmpty())
        throw DbError(QStringLiteral("no such column: %1").arg(column));

    QStringList indexes;
    {
        Statement st(db, QStringLiteral("select sql from sqlite_master where type='index' and tbl_name=? and sql is not null"));
        st.bind(1, table);
        while (st.step())
            indexes << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.handle(), 0)));
    }

    const QString temp = QStringLiteral("__rebuild_") + table;
    const int open = newSql.indexOf(QLatin1Char('('));
    const QString tempCreate = QStringLiteral("CREATE TABLE ") + sqltranslate::quoteIdentifier(temp) + newSql.mid(open);
    auto run = [db](const QString &sql) {
        Statement st(db, sql);
        while (st.step()) {
        }
    };
    run(QStringLiteral("SAVEPOINT alter_column"));
    try {
        run(tempCreate);
        run(QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(sqltranslate::quoteIdentifier(temp), sqltranslate::quoteIdentifier(table)));
        run(QStringLiteral("DROP TABLE %1").arg(sqltranslate::quoteIdentifier(table)));
        run(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(sqltranslate::quoteIdentifier(temp), sqltranslate::quoteIdentifier(table)));
        for (const QString &index : indexes)
            run(index);
        run(QStringLiteral("RELEASE alter_column"));
    } catch (...) {
        run(QStringLiteral("ROLLBACK TO alter_column"));
        run(QStringLiteral("RELEASE alter_column"));
        throw;
    }
}
