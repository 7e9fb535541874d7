#pragma once
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <string_view>

// What a database engine gives the data layer: prepared statements read row by row,
// the effect of the last write and transactions. Dataset and the windows see only this.
namespace db {

enum class ColumnType { Null, Integer, Float, Text, Blob };
enum class Dialect { SQLite, PostgreSQL };

// Where a result column comes from: a table's column with its declared type.
struct Origin {
    QString table;
    QString column;
    QString declaredType;
    bool autoIncrement = false;
};

class StatementImpl {
public:
    virtual ~StatementImpl() = default;
    virtual int parameterIndex(const QString &name) const = 0; // 0 when the statement does not use it
    virtual void bind(int index, const QVariant &value) = 0;   // 1-based
    virtual bool step() = 0;
    virtual void reset() = 0;

    virtual int columnCount() const = 0;
    virtual QString columnName(int c) const = 0;
    virtual ColumnType columnType(int c) const = 0;
    virtual qint64 columnInt64(int c) const = 0;
    virtual double columnDouble(int c) const = 0;
    virtual std::string_view columnUtf8(int c) const = 0;
    virtual QByteArray columnBlob(int c) const = 0;
    virtual bool columnOrigin(int c, Origin &out) const = 0; // false for a computed column
    virtual bool columnHidden(int) const { return false; }   // the engine's own row identity
    // Asks for the rows to be taken as the engine produces them; until the last is read (or
    // the statement is reset) the connection serves no other statement.
    virtual void stream() {}
    // True once every row is held in memory, apart from the connection: any thread may read them.
    virtual bool holdsRows() const { return false; }
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual Dialect dialect() const = 0;
    virtual std::unique_ptr<StatementImpl> prepare(const QString &sql) = 0;
    virtual int changes() const = 0;
    virtual qint64 lastInsertRowid() const = 0;
    virtual void inTransaction(const std::function<void()> &work) = 0;
    // Inside a transaction: no other connection writes the table until the transaction
    // ends; one that tries waits within the engine's wait and then fails as locked.
    virtual void lockTable(const QString &table) = 0;
    virtual void alterColumnType(const QString &table, const QString &column, const QString &type) = 0;
    // Makes a statement running on another thread fail soon; safe from any thread.
    virtual void interrupt() = 0;
    // A token that differs once any connection may have committed a write since it was taken;
    // empty when the engine cannot tell (this connection inside a transaction).
    virtual QByteArray changeMark() { return {}; }
    // A failure that says the table is not there.
    virtual bool isMissingTable(const QString &message) const = 0;
};

} // namespace db
