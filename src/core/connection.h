#pragma once
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>

struct sqlite3;
struct sqlite3_stmt;

// One prepared SQLite statement on a connection's handle.
class Statement {
public:
    Statement(sqlite3 *db, const QString &sql); // throws DbError
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Binds ":name" (or "name"); a name the statement does not use is ignored.
    void bind(const QString &name, const QVariant &value);
    void bind(int index, const QVariant &value); // 1-based
    bool step();                                  // true while a row is there; throws DbError
    void reset();
    sqlite3_stmt *handle() const { return m_stmt; }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// The database connection: reads an OLE DB style connection string, opens the SQLite
// file it names (never creating one) and checks the database password.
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

    void open(); // throws DbError
    void close();
    bool isOpen() const { return m_db != nullptr; }
    sqlite3 *handle(); // opens on first use

    // Runs a statement that returns no rows, after translation; parameters bound by name.
    void execute(const QString &jetSql, const QVariantMap &params = {});
    int changes() const;
    qint64 lastInsertRowid() const;

    // Runs work as one transaction: everything it wrote is undone when it throws.
    void inTransaction(const std::function<void()> &work);

    // Prepares a statement after translation.
    QString translateQuery(const QString &jetSql) const;

    // The salted hash the file keeps of its database password.
    static QByteArray passwordHash(const QString &password, const QByteArray &salt, int rounds);
    static constexpr const char *SecurityTable = "数据库安全";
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
    void alterColumnType(const QString &table, const QString &column, const QString &type);

    QString m_name;
    QString m_connectionString;
    QString m_source;
    QString m_password;
    sqlite3 *m_db = nullptr;
    bool m_readOnly = false;
};

// Binds a QVariant as SQLite value: dates become days since 1899-12-30.
void bindValue(sqlite3_stmt *stmt, int index, const QVariant &value);
