/*
 * Implements the data layer's connection. A SQLite statement and back end wrap the C API behind
 * db::Backend, and the generic Statement forwards each call to whatever back end prepared it.
 * Connection parses the connection string and opens either the SQLite file, through Qt's SQLite
 * driver, or the PostgreSQL server named in database.conf. It checks the password record before
 * handing out the back end. handle() opens on first use, so most members open lazily. close()
 * drops the back end before the Qt database entry whose handle it borrows. Opener functions give
 * other threads their own back ends, and alterColumnType rebuilds a SQLite table inside a
 * savepoint.
 */
#include "connection.h"
#include "datetime.h"
#include "dberror.h"
#include "l10n.h"
#include "sqltranslate.h"
#include "pgbackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPasswordDigestor>
#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>
#include <atomic>
#include <sqlite3.h>

namespace {

// The failure of the last call on db, with the kind of refusal the engine reports.
DbError sqliteError(sqlite3 *db)
{
    // The message goes through l10n::systemText; the kind comes from the engine's result code.
    return DbError(l10n::systemText(QString::fromUtf8(sqlite3_errmsg(db))), DbError::sqliteKind(sqlite3_errcode(db)));
}

} // namespace

// ---------------------------------------------------------------- SQLite

namespace {

class SqliteStatement final : public db::StatementImpl {
public:
    SqliteStatement(sqlite3 *db, const QString &sql) : m_db(db)
    {
        const QByteArray text = sql.toUtf8();
        // The byte length is passed, so the text need not end at a null byte.
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK) {
            // The error is read before finalizing, so the message is the one the prepare left.
            const DbError error = sqliteError(db);
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            throw error;
        }
        // SQLite reports success with no statement for text that holds none, such as an empty
        // string or a comment only; that case is refused here.
        if (!m_stmt)
            throw DbError(QCoreApplication::translate("DbError", "Command text does not return a result set."));
    }
    ~SqliteStatement() override { sqlite3_finalize(m_stmt); }

    int parameterIndex(const QString &name) const override
    {
        // SQLite returns 0 for a name the statement does not use.
        return sqlite3_bind_parameter_index(m_stmt, name.toUtf8().constData());
    }
    void bind(int index, const QVariant &value) override { bindValue(m_stmt, index, value); }
    // A row gives true and the end gives false. Any other code reads the error, resets the
    // statement so it can be reused, then throws.
    bool step() override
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
    void reset() override { sqlite3_reset(m_stmt); }

    int columnCount() const override { return sqlite3_column_count(m_stmt); }
    QString columnName(int c) const override { return QString::fromUtf8(sqlite3_column_name(m_stmt, c)); }
    db::ColumnType columnType(int c) const override
    {
        switch (sqlite3_column_type(m_stmt, c)) {
        case SQLITE_NULL: return db::ColumnType::Null;
        case SQLITE_INTEGER: return db::ColumnType::Integer;
        case SQLITE_FLOAT: return db::ColumnType::Float;
        case SQLITE_BLOB: return db::ColumnType::Blob;
        // SQLITE_TEXT and any other code land here.
        default: return db::ColumnType::Text;
        }
    }
    qint64 columnInt64(int c) const override { return sqlite3_column_int64(m_stmt, c); }
    double columnDouble(int c) const override { return sqlite3_column_double(m_stmt, c); }
    std::string_view columnUtf8(int c) const override
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, c));
        // A NULL value gives a null pointer and an empty view. The byte count is read after the
        // text call, so it measures the UTF-8 form.
        return text ? std::string_view(text, size_t(sqlite3_column_bytes(m_stmt, c))) : std::string_view();
    }
    QByteArray columnBlob(int c) const override
    {
        // An empty blob gives a null pointer and zero bytes, which becomes an empty QByteArray.
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, c)), sqlite3_column_bytes(m_stmt, c));
    }
    bool columnOrigin(int c, db::Origin &out) const override
    {
        const char *table = sqlite3_column_table_name(m_stmt, c);
        const char *origin = sqlite3_column_origin_name(m_stmt, c);
        // An expression column has no table or origin name, so it reports false.
        if (!table || !origin)
            return false;
        const char *declared = nullptr;
        int notNull = 0, primaryKey = 0, autoIncrement = 0;
        sqlite3_table_column_metadata(m_db, nullptr, table, origin, &declared, nullptr, &notNull, &primaryKey,
                                      &autoIncrement);
        out.table = QString::fromUtf8(table);
        out.column = QString::fromUtf8(origin);
        // declared stays null when the column has no declared type, which gives an empty string.
        out.declaredType = QString::fromUtf8(declared ? declared : "");
        out.autoIncrement = autoIncrement != 0;
        return true;
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

class SqliteBackend final : public db::Backend {
public:
    // owned: the back end closes the handle when it goes.
    explicit SqliteBackend(sqlite3 *db, bool owned = false) : m_db(db), m_owned(owned) {}
    ~SqliteBackend() override
    {
        if (m_owned)
            sqlite3_close(m_db);
    }
    db::Dialect dialect() const override { return db::Dialect::SQLite; }
    std::unique_ptr<db::StatementImpl> prepare(const QString &sql) override
    {
        return std::make_unique<SqliteStatement>(m_db, sql);
    }
    int changes() const override { return sqlite3_changes(m_db); }
    qint64 lastInsertRowid() const override { return sqlite3_last_insert_rowid(m_db); }
    // Prepares the text and steps to its end, discarding any rows; errors arrive as DbError from
    // the statement.
    void run(const QString &sql)
    {
        SqliteStatement st(m_db, sql);
        while (st.step()) {
        }
    }
    void inTransaction(const std::function<void()> &work) override
    {
        // A savepoint nests inside a transaction already open, and starts one otherwise.
        const bool outer = sqlite3_get_autocommit(m_db) != 0;
        run(QStringLiteral("SAVEPOINT work"));
        try {
            // When work throws, everything since the savepoint is rolled back and the savepoint
            // released. Any outer transaction stays as it was, and the exception goes on.
            work();
        } catch (...) {
            run(QStringLiteral("ROLLBACK TO work"));
            run(QStringLiteral("RELEASE work"));
            throw;
        }
        try {
            // Releasing the outermost savepoint is the commit, so this is where a busy database
            // can fail.
            run(QStringLiteral("RELEASE work"));
        } catch (...) {
            // The commit waited for other desks' readers in vain: nothing stays half open.
            if (outer) {
                run(QStringLiteral("ROLLBACK"));
            } else {
                run(QStringLiteral("ROLLBACK TO work"));
                run(QStringLiteral("RELEASE work"));
            }
            throw;
        }
    }
    void lockTable(const QString &table) override
    {
        // A write that changes nothing takes the file's write lock, which covers every table.
        run(QStringLiteral("DELETE FROM %1 WHERE 0").arg(sqltranslate::quoteIdentifier(table)));
    }
    void alterColumnType(const QString &table, const QString &column, const QString &type) override;
    void interrupt() override { sqlite3_interrupt(m_db); }
    QByteArray changeMark() override
    {
        // Inside a transaction the mark cannot be compared, so empty is returned.
        if (!sqlite3_get_autocommit(m_db))
            return {};
        // data_version moves with every commit of another connection, the total with this one's writes.
        SqliteStatement version(m_db, QStringLiteral("PRAGMA data_version"));
        if (!version.step())
            return {};
        // Example: data_version 7 and 42 total changes give the mark "7:42".
        return QByteArray::number(version.columnInt64(0)) + ':' + QByteArray::number(sqlite3_total_changes64(m_db));
    }
    bool isMissingTable(const QString &message) const override
    {
        // Matches the start of SQLite's own message text.
        return message.startsWith(QLatin1String("no such table"));
    }

private:
    sqlite3 *m_db;
    bool m_owned;
};

} // namespace

// ---------------------------------------------------------------- Statement

Statement::Statement(db::Backend *db, const QString &sql) : m_impl(db->prepare(sql)) {}

Statement::~Statement() = default;

void Statement::bind(const QString &name, const QVariant &value)
{
    // "id" and ":id" both look up ":id".
    const QString key = name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name;
    const int index = m_impl->parameterIndex(key);
    // Index 0 means the name is unused, and the value is dropped quietly.
    if (index > 0)
        m_impl->bind(index, value);
}

void Statement::bind(int index, const QVariant &value)
{
    m_impl->bind(index, value);
}

bool Statement::step()
{
    return m_impl->step();
}

void Statement::reset()
{
    m_impl->reset();
}

QString Statement::columnText(int c) const
{
    const std::string_view text = m_impl->columnUtf8(c);
    // The view is only good until the next step, so it is copied into the QString at once.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void bindValue(sqlite3_stmt *stmt, int index, const QVariant &value)
{
    // An invalid or null variant binds SQL NULL, whatever its type.
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::QDate:
        // Dates, date-times and times are stored as day counts by the days helpers, not as text.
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
        // Bool and the listed integer types bind as 64-bit integers, true as 1. Types not listed
        // fall to the default and bind as text.
        sqlite3_bind_int64(stmt, index, value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(stmt, index, value.toDouble());
        return;
    case QMetaType::QByteArray: {
        // Bytes stay bytes: a file's contents are no text.
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since the local QByteArray is gone when
        // this returns.
        sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        // The default binds toString() as UTF-8 text with its byte length, copied like the blob.
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    }
}

// ---------------------------------------------------------------- Connection

namespace {

// Each connection its own entry in Qt's list of databases: two connections given the same
// name never share a handle, nor does opening or closing one close the other's.
QString registryName(const QString &name)
{
    // One counter serves every Connection; fetch_add keeps names distinct across threads. "main"
    // becomes "main#0", then "main#1".
    static std::atomic<quint64> next{0};
    return name + QLatin1Char('#') + QString::number(next.fetch_add(1));
}

} // namespace

Connection::Connection(const QString &name) : m_name(registryName(name)) {}

Connection::~Connection()
{
    close();
}

void Connection::setConnectionString(const QString &text)
{
    // Source and password are cleared first, so a key missing from the new text leaves them empty.
    m_connectionString = text;
    m_source.clear();
    m_password.clear();
    // "Data Source= a.db ;Jet OLEDB:Database Password= p" gives source "a.db" and password " p".
    // Parts with no '=' are skipped, and a repeated key keeps its last value.
    for (const QString &part : text.split(QLatin1Char(';'))) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = part.left(eq).trimmed();
        // The split is at the first '=', so a value may hold '=' but never ';'.
        const QString value = part.mid(eq + 1);
        if (key.compare(QLatin1String("Data Source"), Qt::CaseInsensitive) == 0)
            m_source = value.trimmed();
        else if (key.compare(QLatin1String("Jet OLEDB:Database Password"), Qt::CaseInsensitive) == 0)
            m_password = value;
    }
}

QString Connection::dataSource() const
{
    // A relative source resolves against whatever the current directory is at this call; an
    // absolute one stays as it is.
    return QDir::current().absoluteFilePath(m_source);
}

QByteArray Connection::passwordHash(const QString &password, const QByteArray &salt, int rounds)
{
    // PBKDF2 over SHA-256 with the stored salt and round count, yielding 32 bytes.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, rounds, 32);
}

void Connection::open()
{
    // An open connection is left as it is; no second password check is made.
    if (m_backend)
        return;
    QString server = m_server;
    // A server set through setServer wins, even an empty one. Otherwise database.conf in the
    // current folder decides, and a missing file means the SQLite file.
    if (!m_serverSet) {
        const QString conf = QDir::current().absoluteFilePath(QString::fromUtf8(ServerFile));
        server = QFileInfo::exists(conf) ? readServerFile(conf) : QString();
    }
    if (server.isEmpty())
        openFile();
    else
        m_backend = db::openPostgres(server);
    // Remembered so opener() can reach the same server later.
    m_serverInUse = server;

    try {
        checkPassword();
    } catch (const DbError &e) {
        // Read before close(), which drops the back end that answers the question.
        const bool missing = m_backend->isMissingTable(e.message());
        close();
        // A database that holds no password record is refused like a wrong password.
        if (missing)
            throw DbError(QCoreApplication::translate("DbError", "Not a valid password."));
        throw;
    }
}

QString Connection::readServerFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QCoreApplication::translate("DbError", "Could not read file '%1'.").arg(path));
    // At most 4096 bytes are read. Trimming lets a trailing newline pass, while a newline inside
    // the text is refused below.
    const QString uri = QString::fromUtf8(file.read(4096)).trimmed();
    const QUrl url(uri, QUrl::StrictMode);
    if (uri.contains(QLatin1Char('\n')) || !url.isValid()
        || (url.scheme() != QLatin1String("postgresql") && url.scheme() != QLatin1String("postgres")))
        throw DbError(QCoreApplication::translate("DbError", "'%1' holds no PostgreSQL connection URI.").arg(path));
    // The password belongs in ~/.pgpass, never in a file beside the program.
    if (!url.password().isEmpty() || uri.contains(QLatin1String("password="), Qt::CaseInsensitive))
        throw DbError(QCoreApplication::translate("DbError", "'%1' must not hold a password.").arg(path));
    return uri;
}

void Connection::openFile()
{
    const QString path = dataSource();
    // An empty source is refused outright, even though it would resolve to the current folder.
    if (m_source.isEmpty() || !QFileInfo(path).isFile())
        throw DbError(QCoreApplication::translate("DbError", "Could not find file '%1'.").arg(path));

    // An entry left by an earlier open is reused without opening it; otherwise a new QSQLITE entry
    // is registered under the unique name.
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                     : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    // mode=rw: an absent file is an error, never a new empty database.
    db.setDatabaseName(QStringLiteral("file:%1?mode=%2")
                           .arg(QString::fromLatin1(QUrl::toPercentEncoding(path, "/")),
                                m_readOnly ? QStringLiteral("ro") : QStringLiteral("rw")));
    // The 2000 ms busy wait matches the one the openers set on their own handles.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=2000"));
    if (!db.open()) {
        const QString text = db.lastError().driverText() + QLatin1Char(' ') + db.lastError().databaseText();
        // The local copy is released before removeDatabase, because Qt warns when an entry is
        // removed while a copy is still held.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw DbError(text.trimmed());
    }
    // The driver's handle is a QVariant holding the sqlite3 pointer; it is borrowed, so the back
    // end does not close it.
    m_db = *static_cast<sqlite3 *const *>(db.driver()->handle().constData());
    m_backend = std::make_unique<SqliteBackend>(m_db);
}

void Connection::checkPassword()
{
    // Only the first row of the security table is read.
    Statement st(m_backend.get(), QStringLiteral("select salt, hash, rounds from \"%1\"").arg(QString::fromUtf8(SecurityTable)));
    if (!st.step())
        throw DbError(QCoreApplication::translate("DbError", "Not a valid password."));
    const QByteArray salt = st.columnBlob(0);
    const QByteArray hash = st.columnBlob(1);
    // The round count is bounds-checked below before the int cast, so the cast cannot truncate:
    // 1000 to 200000 always fits.
    const qint64 rounds = st.columnInt64(2);
    // The record is trusted no further than a password is: an empty hash or salt, or a
    // round count that proves nothing or would stall the start, is refused like a wrong one.
    if (salt.isEmpty() || hash.size() != 32 || rounds < MinHashRounds || rounds > MaxHashRounds
        || passwordHash(m_password, salt, int(rounds)) != hash)
        throw DbError(QCoreApplication::translate("DbError", "Not a valid password."));
}

void Connection::close()
{
    // The back end goes first because it borrows m_db. On a server connection m_db is null, so the
    // Qt entry is left alone.
    m_backend.reset();
    if (!m_db)
        return;
    m_db = nullptr;
    {
        // Scoped so this copy is destroyed before removeDatabase runs.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

db::Backend *Connection::handle()
{
    // Opens on first use; open() throws DbError on failure.
    open();
    return m_backend.get();
}

sqlite3 *Connection::sqliteHandle()
{
    open();
    // m_db is only set by openFile, so a server connection leaves it null.
    if (!m_db)
        throw DbError(QCoreApplication::translate("DbError", "Only a database file can be copied whole; a server database is backed up by the server's own tools."));
    return m_db;
}

std::function<std::unique_ptr<db::Backend>()> Connection::readerOpener()
{
    // Readers are always read-only, even when the main connection may write.
    return opener(SQLITE_OPEN_READONLY);
}

std::function<std::unique_ptr<db::Backend>()> Connection::writerOpener()
{
    // A writer follows the connection's own read-only setting.
    return opener(m_readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
}

std::function<std::unique_ptr<db::Backend>()> Connection::opener(int mode)
{
    open();
    // On a server, each call of the returned function opens a new back end from the URI remembered
    // at open.
    if (!m_db) {
        const QString uri = m_serverInUse;
        return [uri] { return db::openPostgres(uri); };
    }
    const QByteArray path = databaseFile().toUtf8();
    // Path and mode are captured by value, so the function can run on another thread after this
    // connection has moved on.
    return [path, mode]() -> std::unique_ptr<db::Backend> {
        sqlite3 *db = nullptr;
        // NOMUTEX means the handle is used by one thread at a time, matching the header's
        // one-thread rule for these back ends.
        if (sqlite3_open_v2(path.constData(), &db, mode | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            // SQLite leaves db null only when it could not allocate; sqlite3_close accepts null.
            const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
            sqlite3_close(db);
            throw DbError(message);
        }
        sqlite3_busy_timeout(db, 2000);
        // Owned, so the handle is closed when the back end is destroyed.
        return std::make_unique<SqliteBackend>(db, true);
    };
}

db::Dialect Connection::dialect()
{
    return handle()->dialect();
}

QString Connection::translateQuery(const QString &jetSql)
{
    // The dialect is the engine's: opened first, whatever was evaluated before.
    return sqltranslate::translate(jetSql, dialect()).sql;
}

void Connection::execute(const QString &jetSql, const QVariantMap &params)
{
    db::Backend *db = handle();
    const auto st = sqltranslate::translate(jetSql, db->dialect());
    // A column type change is not run as SQL; the back end carries it out itself.
    if (st.kind == sqltranslate::Statement::Kind::AlterColumnType) {
        db->alterColumnType(st.table, st.column, st.type);
        return;
    }
    Statement stmt(db, st.sql);
    // Parameters are bound by name, and names the statement does not use are ignored.
    for (auto it = params.begin(); it != params.end(); ++it)
        stmt.bind(it.key(), it.value());
    while (stmt.step()) {
    }
}

void Connection::inTransaction(const std::function<void()> &work)
{
    handle()->inTransaction(work);
}

void Connection::inTransactionHolding(const QString &table, const std::function<void()> &work)
{
    db::Backend *db = handle();
    // The lock is taken first, inside the same savepoint, so it is held before work writes
    // anything.
    db->inTransaction([&] {
        db->lockTable(table);
        work();
    });
}

int Connection::changes() const
{
    // Zero when not open, without opening.
    return m_backend ? m_backend->changes() : 0;
}

qint64 Connection::lastInsertRowid() const
{
    return m_backend ? m_backend->lastInsertRowid() : 0;
}

QByteArray Connection::changeMark()
{
    // A failure to open gives the empty mark, meaning the engine cannot tell.
    try {
        return handle()->changeMark();
    } catch (const DbError &) {
        return {};
    }
}

// SQLite cannot change a column's type in place: the table is rebuilt with the new
// declared type, its rows and indexes copied, all in one transaction.
void SqliteBackend::alterColumnType(const QString &table, const QString &column, const QString &type)
{
    sqlite3 *db = m_db;
    QString createSql;
    {
        SqliteStatement st(db, QStringLiteral("select sql from sqlite_master where type='table' and name=?"));
        st.bind(1, table);
        if (!st.step())
            throw DbError(QStringLiteral("no such table: %1").arg(table));
        // The stored CREATE TABLE text of the table.
        createSql = QString::fromUtf8(st.columnUtf8(0).data(), qsizetype(st.columnUtf8(0).size()));
    }
    const QString newSql = sqltranslate::replaceColumnType(createSql, column, type);
    // An empty result means the column was not found in that text.
    if (newSql.isEmpty())
        throw DbError(QStringLiteral("no such column: %1").arg(column));

    QStringList indexes;
    {
        // Automatic indexes have null sql; they come back from the constraints in the rebuilt
        // CREATE TABLE.
        SqliteStatement st(db, QStringLiteral("select sql from sqlite_master where type='index' and tbl_name=? and sql is not null"));
        st.bind(1, table);
        while (st.step())
            indexes << QString::fromUtf8(st.columnUtf8(0).data(), qsizetype(st.columnUtf8(0).size()));
    }

    // Example: table "orders" is rebuilt as "__rebuild_orders".
    const QString temp = QStringLiteral("__rebuild_") + table;
    const int open = newSql.indexOf(QLatin1Char('('));
    // The column list from the first '(' onward is kept, with the temporary table's name put
    // before it.
    const QString tempCreate = QStringLiteral("CREATE TABLE ") + sqltranslate::quoteIdentifier(temp) + newSql.mid(open);
    run(QStringLiteral("SAVEPOINT alter_column"));
    try {
        run(tempCreate);
        // SELECT * copies by position, which works because only a declared type changed, not the
        // column order.
        run(QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(sqltranslate::quoteIdentifier(temp), sqltranslate::quoteIdentifier(table)));
        // Dropping the old table drops its indexes too; they are recreated after the rename.
        run(QStringLiteral("DROP TABLE %1").arg(sqltranslate::quoteIdentifier(table)));
        run(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(sqltranslate::quoteIdentifier(temp), sqltranslate::quoteIdentifier(table)));
        for (const QString &index : indexes)
            run(index);
        run(QStringLiteral("RELEASE alter_column"));
    } catch (...) {
        // Any failure undoes every step back to the savepoint, leaving the old table and indexes
        // as they were.
        run(QStringLiteral("ROLLBACK TO alter_column"));
        run(QStringLiteral("RELEASE alter_column"));
        throw;
    }
}
