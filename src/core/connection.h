#pragma once
#include "backend.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement on a connection's engine, read row by row.
class Statement {
public:
    Statement(db::Backend *db, const QString &sql); // throws DbError
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Binds ":name" (or "name"); a name the statement does not use is ignored.
    void bind(const QString &name, const QVariant &value);
    void bind(int index, const QVariant &value); // 1-based
    bool step();                                  // true while a row is there; throws DbError
    void reset();

    int columnCount() const { return m_impl->columnCount(); }
    QString columnName(int c) const { return m_impl->columnName(c); }
    db::ColumnType columnType(int c) const { return m_impl->columnType(c); }
    qint64 columnInt64(int c) const { return m_impl->columnInt64(c); }
    double columnDouble(int c) const { return m_impl->columnDouble(c); }
    std::string_view columnUtf8(int c) const { return m_impl->columnUtf8(c); }
    QString columnText(int c) const;
    QByteArray columnBlob(int c) const { return m_impl->columnBlob(c); }
    bool columnOrigin(int c, db::Origin &out) const { return m_impl->columnOrigin(c, out); }
    bool columnHidden(int c) const { return m_impl->columnHidden(c); }
    bool holdsRows() const { return m_impl->holdsRows(); }
    void stream() { m_impl->stream(); }

private:
    std::unique_ptr<db::StatementImpl> m_impl;
};

// The database connection: reads an OLE DB style connection string, opens the SQLite
// file it names (never creating one) and checks the database password. A file
// "database.conf" in the working folder holding a PostgreSQL URI puts the connection
// on that server database instead.
class Connection {
public:
    explicit Connection(const QString &name);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void setConnectionString(const QString &text);
    QString connectionString() const { return m_connectionString; }
    QString dataSource() const; // resolved against the current directory
    QString password() const { return m_password; }
    // The server URI to use instead of the file; empty for the file. Read from
    // database.conf at open unless set here.
    void setServer(const QString &uri) { m_server = uri; m_serverSet = true; }
    QString server() const { return m_server; }

    void open(); // throws DbError
    void close();
    bool isOpen() const { return m_backend != nullptr; }
    db::Backend *handle(); // opens on first use
    db::Dialect dialect();
    // Opens another read-only connection to the same database; the opener may run on any
    // thread, and the back end it gives is used on that thread only. Throws DbError.
    std::function<std::unique_ptr<db::Backend>()> readerOpener();
    // The same for a connection that may write, for work that writes off the user-interface
    // thread (an import): it waits for other connections' writes as this one does.
    std::function<std::unique_ptr<db::Backend>()> writerOpener();
    // The SQLite file's own handle (opens on first use), for whole-file copies; throws
    // DbError on a server database.
    sqlite3 *sqliteHandle();

    // Runs a statement that returns no rows, after translation; parameters bound by name.
    void execute(const QString &jetSql, const QVariantMap &params = {});
    int changes() const;
    qint64 lastInsertRowid() const;
    // A token that differs once any connection, this one or another desk's, may have committed
    // a write since it was taken: rows read after an equal token are still the database's.
    // Empty when the engine cannot tell (a connection lost, a transaction of this one open).
    QByteArray changeMark();

    // Runs work as one transaction: everything it wrote is undone when it throws.
    void inTransaction(const std::function<void()> &work);
    // The same, holding the table from the start: another desk running the same work
    // waits until this one has committed (within the engine's wait), so the two never
    // interleave. Throws DbError of kind Locked when the wait ends first.
    void inTransactionHolding(const QString &table, const std::function<void()> &work);

    // The statement in the engine's dialect (opens the connection first). Throws DbError.
    QString translateQuery(const QString &jetSql);

    // The salted hash the file keeps of its database password.
    static QByteArray passwordHash(const QString &password, const QByteArray &salt, int rounds);
    static constexpr const char *SecurityTable = "数据库安全";
    // The file in the working folder that names a server database.
    static constexpr const char *ServerFile = "database.conf";
    // The URI database.conf holds; throws DbError on a file that holds no usable URI.
    static QString readServerFile(const QString &path);
    // The round counts a password record may ask for.
    static constexpr int MinHashRounds = 1000;
    static constexpr int MaxHashRounds = 200000;

    // Opens the file read-only; set before open().
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // The file the connection has open (opens on first use), which need not be the
    // connection string's name resolved against today's current directory.
    QString databaseFile();

    // Writes a consistent snapshot of the committed data to path through SQLite's online
    // backup. The copy is written beside path and renamed over it only when complete, so a
    // failure leaves any file there as it was. The live database itself is refused.
    // Throws DbError.
    void backupTo(const QString &path);

    enum class Restore { Done, WrongFile, Failed };
    // Replaces the whole content of the open database with the file at path, in one
    // transaction: a crash leaves the old content or the new, never a mix. The file must open
    // read-only with this connection's password, hold every table of the program and pass
    // a quick check, otherwise WrongFile and nothing changes.
    Restore restoreFrom(const QString &path, QString *error = nullptr);
    // Throws DbError unless path is a database of this program with this connection's password.
    void checkBackup(const QString &path);
    // The tables every database of the program holds.
    static QStringList requiredTables();

    // Tests make a copy fail after it is written and before it takes its place.
    static void setCopyFault(std::function<void()> fault);

private:
    std::function<std::unique_ptr<db::Backend>()> opener(int sqliteMode);
    void openFile();
    void checkPassword();

    QString m_name;
    QString m_connectionString;
    QString m_source;
    QString m_password;
    QString m_server;
    bool m_serverSet = false;
    QString m_serverInUse; // the server the open connection is on; empty on the file
    sqlite3 *m_db = nullptr;
    bool m_readOnly = false;
    std::unique_ptr<db::Backend> m_backend;
};

// Binds a QVariant as SQLite value: dates become days since 1899-12-30.
void bindValue(sqlite3_stmt *stmt, int index, const QVariant &value);
