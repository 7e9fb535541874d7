#include "pgbackend.h"
#include "datetime.h"
#include "dberror.h"
#include "sqltranslate.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>
#include <charconv>
#include <mutex>
#include <poll.h>
#include <libpq-fe.h>

namespace db {
namespace {

// How long a seat waits for a row another seat holds before it gives up.
constexpr const char *LockTimeout = "SET lock_timeout = '3s'";

QString serverMessage(const PGresult *res, PGconn *conn);

// The server is gone: its connection is broken, or the failure's state code says it
// shut down or dropped the connection (class 08, 57P01..57P03).
bool connectionGone(const PGresult *res, PGconn *conn)
{
    if (PQstatus(conn) == CONNECTION_BAD)
        return true;
    const char *state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    return state
           && (qstrncmp(state, "08", 2) == 0 || qstrcmp(state, "57P01") == 0 || qstrcmp(state, "57P02") == 0
               || qstrcmp(state, "57P03") == 0);
}

// The failure a result reports, with the kind of refusal its state code names.
DbError serverError(const PGresult *res, PGconn *conn)
{
    if (connectionGone(res, conn))
        return DbError(DbError::connectionLostText(), DbError::Kind::ConnectionLost);
    const char *state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    DbError::Kind kind = DbError::Kind::Other;
    if (state && (qstrcmp(state, "55P03") == 0 || qstrcmp(state, "40P01") == 0))
        kind = DbError::Kind::Locked; // lock wait ended, deadlock
    else if (state && (qstrcmp(state, "25006") == 0 || qstrcmp(state, "42501") == 0))
        kind = DbError::Kind::ReadOnly; // read-only transaction, no write privilege
    else if (state && qstrcmp(state, "53100") == 0)
        kind = DbError::Kind::DiskFull;
    else if (state && qstrcmp(state, "58030") == 0)
        kind = DbError::Kind::IoError;
    return DbError(serverMessage(res, conn), kind);
}

// A write that failed with the connection: nothing of it stays on the server.
DbError writeLost()
{
    return DbError(QStringLiteral("与数据库服务器的连接已断开，修改未能保存。服务器恢复后再保存一次即可，已输入的内容仍然保留。"),
                   DbError::Kind::ConnectionLost);
}

// A write whose commit the server never answered: whether it was made is not known yet.
DbError writeUnsettled()
{
    return DbError(QStringLiteral("与数据库服务器的连接已断开，无法确定修改是否已保存。"
                                  "请在服务器恢复后刷新列表核对，确认未保存再重新录入。"),
                   DbError::Kind::ConnectionLost);
}

QString serverMessage(const PGresult *res, PGconn *conn)
{
    const char *state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    if (state && qstrcmp(state, "55P03") == 0)
        return QCoreApplication::translate("DbError", "Could not update; currently locked by another user.");
    const char *primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    return QString::fromUtf8(primary ? primary : PQerrorMessage(conn)).trimmed();
}

struct TableColumn {
    QString name;
    QString declared;
    bool identity = false;
};

struct TableInfo {
    QString name;
    QHash<int, TableColumn> columns; // by attribute number
};

class PgBackend;

class PgStatement final : public StatementImpl {
public:
    PgStatement(PgBackend *db, const QString &sql);
    ~PgStatement() override
    {
        endCopy();
        PQclear(m_res);
        PQclear(m_desc);
    }

    int parameterIndex(const QString &name) const override { return m_names.value(name.mid(1), 0); }
    void bind(int index, const QVariant &value) override;
    bool step() override;
    void reset() override
    {
        endCopy();
        PQclear(m_res);
        m_res = nullptr;
        m_row = -1;
    }
    void stream() override { m_streaming = true; }

    int columnCount() const override { return PQnfields(meta()); }
    QString columnName(int c) const override { return QString::fromUtf8(PQfname(meta(), c)); }
    ColumnType columnType(int c) const override;
    qint64 columnInt64(int c) const override;
    double columnDouble(int c) const override;
    std::string_view columnUtf8(int c) const override
    {
        if (m_copying)
            return m_cells[size_t(c)];
        if (PQgetisnull(m_res, m_row, c))
            return {};
        return std::string_view(PQgetvalue(m_res, m_row, c), size_t(PQgetlength(m_res, m_row, c)));
    }
    QByteArray columnBlob(int c) const override;
    bool columnOrigin(int c, Origin &out) const override;
    bool columnHidden(int c) const override;
    bool holdsRows() const override { return m_res != nullptr; }

private:
    ColumnType classOf(int c) const;
    // A statement without parameters streams its rows through COPY, as psql reads them:
    // each row is taken as it arrives while the server goes on producing the rest.
    bool startCopy();
    bool nextCopyRow();
    // Reads a stream to its end, so that the connection serves the next statement.
    void endCopy();
    // The result's columns: those of the rows when there are some, else the statement's
    // description, asked of the server once (a missing table fails here, as in SQLite's prepare).
    const PGresult *meta() const;

    PgBackend *m_db;
    QByteArray m_sql;
    QHash<QString, int> m_names;
    std::vector<QByteArray> m_values;
    std::vector<bool> m_nulls;
    bool m_returnsRowid = false;
    bool m_writes = false; // an insert, update or delete
    PGresult *m_res = nullptr;
    mutable PGresult *m_desc = nullptr;
    int m_row = -1;
    mutable std::vector<int> m_classes; // ColumnType of each result column, -1 unknown
    bool m_streaming = false;
    bool m_copying = false;            // a COPY stream is open; the cells hold the current row
    char *m_line = nullptr;            // the current row as the server sent it
    std::string m_unescaped;           // cells that held escapes, decoded
    std::vector<std::string_view> m_cells;
    std::vector<bool> m_cellNull;
};

class PgBackend final : public Backend {
public:
    explicit PgBackend(PGconn *conn) : m_conn(conn), m_cancel(PQgetCancel(conn)) {}
    ~PgBackend() override
    {
        PQfreeCancel(m_cancel);
        PQfinish(m_conn);
    }

    Dialect dialect() const override { return Dialect::PostgreSQL; }
    std::unique_ptr<StatementImpl> prepare(const QString &sql) override { return std::make_unique<PgStatement>(this, sql); }
    int changes() const override { return m_changes; }
    qint64 lastInsertRowid() const override { return m_lastRowid; }
    void inTransaction(const std::function<void()> &work) override
    {
        // A transaction of its own when none is open, a savepoint inside one otherwise.
        const bool outer = m_depth == 0 && PQtransactionStatus(m_conn) != PQTRANS_INTRANS;
        if (outer) {
            ensureConnected();
            begin("BEGIN");
        } else {
            run("SAVEPOINT work");
        }
        ++m_depth;
        try {
            work();
        } catch (...) {
            --m_depth;
            // On a lost connection the server has undone the whole transaction itself.
            if (PQstatus(m_conn) != CONNECTION_BAD) {
                if (outer) {
                    run("ROLLBACK");
                } else {
                    run("ROLLBACK TO work");
                    run("RELEASE work");
                }
            }
            throw;
        }
        --m_depth;
        if (outer)
            commit(QByteArray());
        else
            run("RELEASE work");
    }
    void lockTable(const QString &table) override
    {
        // Plain reads go on; a second holder waits for the commit, up to the lock wait.
        run(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(sqltranslate::quoteIdentifier(table)).toUtf8());
    }
    void alterColumnType(const QString &table, const QString &column, const QString &type) override
    {
        const QString t = sqltranslate::serverType(type);
        const QString c = sqltranslate::quoteIdentifier(column);
        run(QStringLiteral("alter table %1 alter column %2 type %3 using nullif(%2::text, '')::%3")
                .arg(sqltranslate::quoteIdentifier(table), c, t)
                .toUtf8());
        m_tables.clear();
    }
    void interrupt() override
    {
        char error[256];
        std::lock_guard lock(m_cancelLock);
        if (m_cancel)
            PQcancel(m_cancel, error, sizeof error);
    }
    bool isMissingTable(const QString &message) const override
    {
        return message.startsWith(QLatin1String("relation ")) && message.endsWith(QLatin1String("does not exist"));
    }
    QByteArray changeMark() override
    {
        // Equal snapshots: no transaction ended in between, so none committed. Every commit
        // either leaves the in-progress list or moves its upper bound. The snapshot is the whole
        // server's: a commit to another of its databases moves it too, which only costs a reading.
        // Not while a transaction or a streamed read holds the connection.
        if (m_depth != 0 || PQtransactionStatus(m_conn) != PQTRANS_IDLE)
            return {};
        ensureConnected();
        if (PQtransactionStatus(m_conn) != PQTRANS_IDLE)
            return {};
        PGresult *res = PQexec(m_conn, "select pg_current_snapshot()::text");
        QByteArray mark;
        if (PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1)
            mark = QByteArray(PQgetvalue(res, 0, 0));
        PQclear(res);
        return mark;
    }

    void run(const QByteArray &sql)
    {
        PGresult *res = PQexec(m_conn, sql.constData());
        const ExecStatusType status = PQresultStatus(res);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const DbError error = serverError(res, m_conn);
            PQclear(res);
            throw error;
        }
        PQclear(res);
    }

    // The session's settings, on every new connection to the server.
    void configure()
    {
        run(LockTimeout);
        // Today is the seat's today, as it is for the file.
        const QByteArray zone = QTimeZone::systemTimeZoneId();
        if (!zone.isEmpty() && !zone.contains('\''))
            try {
                run("SET TimeZone = '" + zone + "'");
            } catch (const DbError &) {
            }
    }

    // No transaction of this desk is open on the connection.
    bool atTop() const
    {
        const PGTransactionStatusType status = PQtransactionStatus(m_conn);
        return m_depth == 0 && status != PQTRANS_INTRANS && status != PQTRANS_INERROR;
    }
    bool lost() const { return PQstatus(m_conn) == CONNECTION_BAD; }

    // Before a statement outside a transaction: a connection the server has dropped since
    // (a restart, a shutdown) is made again, so that the statement goes to the server as it
    // answers now. Throws DbError of kind ConnectionLost while the server does not answer.
    void ensureConnected()
    {
        if (!atTop()) {
            if (lost())
                throw DbError(DbError::connectionLostText(), DbError::Kind::ConnectionLost);
            return;
        }
        // What the server sent meanwhile (its notice that it shuts down, the end of the
        // connection) is taken without waiting.
        if (!lost() && takeWaiting()) {
            while (PGnotify *n = PQnotifies(m_conn))
                PQfreemem(n);
            if (m_unsettled.isEmpty())
                return;
        }
        reconnect();
    }

    // Reads whatever the server has sent, without waiting; false once the connection is found broken.
    bool takeWaiting()
    {
        for (int i = 0; i < 16 && !lost(); ++i) {
            pollfd ready{PQsocket(m_conn), POLLIN, 0};
            if (::poll(&ready, 1, 0) <= 0)
                break;
            if (!PQconsumeInput(m_conn))
                break;
        }
        return !lost();
    }

    // Runs a statement that starts something (a transaction): when the connection turns out
    // broken on the way, nothing was done, and it is sent once more after reconnecting.
    void begin(const QByteArray &sql)
    {
        try {
            run(sql);
        } catch (const DbError &e) {
            if (e.kind() != DbError::Kind::ConnectionLost || m_depth > 0)
                throw;
            reconnect();
            run(sql);
        }
    }

    void reconnect()
    {
        if (lost() || !takeWaiting()) {
            PQreset(m_conn);
            if (lost())
                throw DbError(DbError::connectionLostText(), DbError::Kind::ConnectionLost);
            m_tables.clear();
            {
                std::lock_guard lock(m_cancelLock);
                PQfreeCancel(m_cancel);
                m_cancel = PQgetCancel(m_conn);
            }
            configure();
        }
        settle();
    }

    // A commit left unanswered when the connection broke: the server says now whether it was made.
    void settle()
    {
        if (m_unsettled.isEmpty())
            return;
        const char *values[] = {m_unsettled.constData()};
        PGresult *res = PQexecParams(m_conn, "select txid_status($1::bigint)", 1, nullptr, values, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1;
        const QByteArray status = ok ? QByteArray(PQgetvalue(res, 0, 0)) : QByteArray();
        PQclear(res);
        if (!ok) {
            if (lost())
                throw DbError(DbError::connectionLostText(), DbError::Kind::ConnectionLost);
            return;
        }
        m_unsettled.clear();
        // A write made before the loss is not to be made again by a second press of the button.
        m_madeUnseen = status == "committed";
    }

    // A write outside a transaction, in a transaction of its own whose number is known
    // first: should the connection break at the commit, the server is asked afterwards
    // whether the write was made, and it is never sent a second time blindly.
    PGresult *writeAlone(const std::function<PGresult *()> &statement)
    {
        ensureConnected();
        if (m_madeUnseen) {
            m_madeUnseen = false;
            throw DbError(QStringLiteral("与数据库服务器的连接已恢复。断开前的那次修改已经保存，这次没有重复保存；"
                                         "请刷新列表核对。"),
                          DbError::Kind::ConnectionLost);
        }
        PGresult *begun = PQexec(m_conn, "begin; select txid_current()");
        if (PQresultStatus(begun) != PGRES_TUPLES_OK && connectionGone(begun, m_conn)) {
            // Nothing was sent that could change anything: once more after reconnecting.
            PQclear(begun);
            reconnect();
            begun = PQexec(m_conn, "begin; select txid_current()");
        }
        if (PQresultStatus(begun) != PGRES_TUPLES_OK) {
            const DbError error = serverError(begun, m_conn);
            PQclear(begun);
            throw error.kind() == DbError::Kind::ConnectionLost ? writeLost() : error;
        }
        const QByteArray xid = PQgetvalue(begun, 0, 0);
        PQclear(begun);
        PGresult *res = statement();
        const ExecStatusType status = PQresultStatus(res);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            if (connectionGone(res, m_conn)) {
                PQclear(res);
                throw writeLost(); // the server undoes an open transaction whose connection ends
            }
            PGresult *undone = PQexec(m_conn, "ROLLBACK");
            PQclear(undone);
            return res;
        }
        try {
            commit(xid);
        } catch (...) {
            PQclear(res);
            throw;
        }
        return res;
    }

    // Ends the open transaction. xid: its number, known for a write outside a transaction.
    void commit(const QByteArray &xid)
    {
        PGresult *res = PQexec(m_conn, "COMMIT");
        const ExecStatusType status = PQresultStatus(res);
        if (status == PGRES_COMMAND_OK) {
            PQclear(res);
            return;
        }
        const DbError error = serverError(res, m_conn);
        PQclear(res);
        if (error.kind() != DbError::Kind::ConnectionLost)
            throw error;
        if (xid.isEmpty()) {
            // The number of a longer transaction is not kept: its outcome is left to the reader.
            throw writeUnsettled();
        }
        m_unsettled = xid;
        try {
            reconnect();
        } catch (const DbError &) {
            throw writeUnsettled();
        }
        if (!m_madeUnseen)
            throw writeLost();
        m_madeUnseen = false; // made: the write counts as done
    }

    const TableInfo *table(Oid oid);
    bool hasRowid(const QString &tableText);
    Oid baseType(Oid type);

    PGconn *m_conn;
    PGcancel *m_cancel;
    std::mutex m_cancelLock;
    int m_depth = 0;          // transactions opened through inTransaction
    QByteArray m_unsettled;   // the number of a write's transaction whose commit went unanswered
    bool m_madeUnseen = false; // that write turned out to be made
    int m_changes = 0;
    qint64 m_lastRowid = 0;
    QHash<Oid, TableInfo> m_tables;
    QHash<QString, bool> m_rowidTables;
    QHash<Oid, Oid> m_baseTypes;
};

// The declared type the way the file's schema writes it, so both engines give a column the same kind.
QString jetDeclared(const QString &serverType)
{
    static const QRegularExpression varchar(QStringLiteral(R"(^character varying(\(\d+\))?$)"));
    if (const auto m = varchar.match(serverType); m.hasMatch())
        return QStringLiteral("varchar") + m.captured(1);
    if (serverType == QLatin1String("double precision") || serverType == QLatin1String("real"))
        return QStringLiteral("double");
    return serverType;
}

const TableInfo *PgBackend::table(Oid oid)
{
    if (auto it = m_tables.find(oid); it != m_tables.end())
        return &*it;
    const QByteArray id = QByteArray::number(oid);
    const char *values[] = {id.constData()};
    ensureConnected();
    PGresult *res = PQexecParams(m_conn,
                                 "select c.relname, a.attnum, a.attname, format_type(a.atttypid, a.atttypmod), "
                                 "a.attidentity <> '' from pg_attribute a join pg_class c on c.oid = a.attrelid "
                                 "where a.attrelid = $1::oid and a.attnum > 0 and not a.attisdropped",
                                 1, nullptr, values, nullptr, nullptr, 0);
    TableInfo info;
    if (PQresultStatus(res) == PGRES_TUPLES_OK) {
        for (int r = 0; r < PQntuples(res); ++r) {
            info.name = QString::fromUtf8(PQgetvalue(res, r, 0));
            TableColumn col;
            col.name = QString::fromUtf8(PQgetvalue(res, r, 2));
            col.declared = jetDeclared(QString::fromUtf8(PQgetvalue(res, r, 3)));
            col.identity = PQgetvalue(res, r, 4)[0] == 't';
            info.columns.insert(atoi(PQgetvalue(res, r, 1)), col);
        }
    } else {
        // Nothing is kept of an answer that never came.
        const DbError error = serverError(res, m_conn);
        PQclear(res);
        throw error;
    }
    PQclear(res);
    return &*m_tables.insert(oid, info);
}

bool PgBackend::hasRowid(const QString &tableText)
{
    if (auto it = m_rowidTables.find(tableText); it != m_rowidTables.end())
        return *it;
    const QByteArray name = tableText.toUtf8();
    const char *values[] = {name.constData()};
    ensureConnected();
    PGresult *res = PQexecParams(m_conn,
                                 "select 1 from pg_attribute where attrelid = to_regclass($1) and attname = 'rowid' "
                                 "and not attisdropped",
                                 1, nullptr, values, nullptr, nullptr, 0);
    if (PQresultStatus(res) != PGRES_TUPLES_OK) {
        const DbError error = serverError(res, m_conn);
        PQclear(res);
        throw error;
    }
    const bool found = PQntuples(res) > 0;
    PQclear(res);
    m_rowidTables.insert(tableText, found);
    return found;
}

Oid PgBackend::baseType(Oid type)
{
    if (auto it = m_baseTypes.find(type); it != m_baseTypes.end())
        return *it;
    const QByteArray id = QByteArray::number(type);
    const char *values[] = {id.constData()};
    ensureConnected();
    PGresult *res = PQexecParams(m_conn, "select typbasetype from pg_type where oid = $1::oid and typtype = 'd'", 1,
                                 nullptr, values, nullptr, nullptr, 0);
    Oid base = type;
    if (PQresultStatus(res) != PGRES_TUPLES_OK) {
        const DbError error = serverError(res, m_conn);
        PQclear(res);
        throw error;
    }
    if (PQntuples(res) > 0)
        base = Oid(strtoul(PQgetvalue(res, 0, 0), nullptr, 10));
    PQclear(res);
    m_baseTypes.insert(type, base);
    return base;
}

PgStatement::PgStatement(PgBackend *db, const QString &sql) : m_db(db)
{
    // ":name" and "?" become the server's numbered parameters; a name used twice is one parameter.
    QString out;
    int count = 0;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int j = sql.indexOf(c, i + 1);
            const int end = j < 0 ? int(sql.size()) - 1 : j;
            out += sql.mid(i, end - i + 1);
            i = end;
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++count);
        } else if (c == QLatin1Char(':') && i + 1 < sql.size() && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_'))
                   && (i == 0 || sql[i - 1] != QLatin1Char(':'))) {
            int j = i + 1;
            while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_')))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            int index = m_names.value(name, 0);
            if (!index)
                m_names.insert(name, index = ++count);
            out += QLatin1Char('$') + QString::number(index);
            i = j - 1;
        } else {
            out += c;
        }
    }
    static const QRegularExpression insertInto(QStringLiteral(R"(^\s*insert\s+into\s+("[^"]+"|[^\s(]+))"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression returning(QStringLiteral(R"(\breturning\b)"), QRegularExpression::CaseInsensitiveOption);
    if (const auto m = insertInto.match(out); m.hasMatch() && !out.contains(returning) && db->hasRowid(m.captured(1))) {
        // The new row's identity, for the dataset that wrote it.
        out += QStringLiteral(" returning rowid");
        m_returnsRowid = true;
    }
    static const QRegularExpression write(QStringLiteral(R"(^\s*(insert|update|delete)\b)"), QRegularExpression::CaseInsensitiveOption);
    m_writes = write.match(out).hasMatch();
    m_sql = out.toUtf8();
    m_values.resize(size_t(count));
    m_nulls.assign(size_t(count), true);
}

void PgStatement::bind(int index, const QVariant &value)
{
    if (index < 1 || index > int(m_values.size()))
        return;
    const size_t i = size_t(index - 1);
    m_nulls[i] = !value.isValid() || value.isNull();
    if (m_nulls[i])
        return;
    switch (value.typeId()) {
    case QMetaType::QDate: m_values[i] = QByteArray::number(days::fromDate(value.toDate()), 'g', 17); break;
    case QMetaType::QDateTime: m_values[i] = QByteArray::number(days::fromDateTime(value.toDateTime()), 'g', 17); break;
    case QMetaType::QTime: m_values[i] = QByteArray::number(days::fromTime(value.toTime()), 'g', 17); break;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short: m_values[i] = QByteArray::number(value.toLongLong()); break;
    case QMetaType::Double:
    case QMetaType::Float: m_values[i] = QByteArray::number(value.toDouble(), 'g', 17); break;
    // Bytes go as the server's hex form of bytea, which the text protocol carries unchanged.
    case QMetaType::QByteArray: m_values[i] = "\\x" + value.toByteArray().toHex(); break;
    default: m_values[i] = value.toString().toUtf8();
    }
}

bool PgStatement::startCopy()
{
    const int columns = PQnfields(meta()); // a missing table fails here
    // Every column's class first: the connection serves nothing else while rows stream.
    for (int c = 0; c < columns; ++c)
        classOf(c);
    QByteArray select = m_sql.trimmed();
    while (select.endsWith(';'))
        select.chop(1);
    PGresult *res = PQexec(m_db->m_conn, "copy (" + select + ") to stdout");
    if (PQresultStatus(res) != PGRES_COPY_OUT && m_db->atTop() && connectionGone(res, m_db->m_conn)) {
        // Nothing was read yet: the rows are asked once more of the server as it answers now.
        PQclear(res);
        m_db->reconnect();
        res = PQexec(m_db->m_conn, "copy (" + select + ") to stdout");
    }
    if (PQresultStatus(res) != PGRES_COPY_OUT) {
        const DbError error = serverError(res, m_db->m_conn);
        PQclear(res);
        throw error;
    }
    PQclear(res);
    m_copying = true;
    m_cells.assign(size_t(columns), {});
    m_cellNull.assign(size_t(columns), true);
    return nextCopyRow();
}

bool PgStatement::nextCopyRow()
{
    PQfreemem(m_line);
    m_line = nullptr;
    const int length = PQgetCopyData(m_db->m_conn, &m_line, 0);
    if (length <= 0) {
        // The end of the rows, or a failure: the statement's outcome says which.
        m_copying = false;
        QString message;
        while (PGresult *res = PQgetResult(m_db->m_conn)) {
            if (PQresultStatus(res) != PGRES_COMMAND_OK && message.isEmpty())
                message = serverMessage(res, m_db->m_conn);
            PQclear(res);
        }
        if (length == -2 && message.isEmpty())
            message = QString::fromUtf8(PQerrorMessage(m_db->m_conn)).trimmed();
        if (!message.isEmpty() && m_db->lost())
            throw DbError(DbError::connectionLostText(), DbError::Kind::ConnectionLost);
        if (!message.isEmpty())
            throw DbError(message);
        return false;
    }
    // COPY's text format: cells parted by tabs, the row ended by a newline, \N for null,
    // and a backslash before the characters that would break the format.
    const char *p = m_line;
    const char *const end = m_line + length - (length > 0 && m_line[length - 1] == '\n' ? 1 : 0);
    m_unescaped.clear();
    m_unescaped.reserve(size_t(length));
    for (size_t c = 0; c < m_cells.size(); ++c) {
        const char *start = p;
        bool escaped = false;
        while (p < end && *p != '\t') {
            if (*p == '\\') {
                escaped = true;
                ++p;
            }
            ++p;
        }
        const char *stop = std::min(p, end);
        ++p; // past the tab
        if (stop - start == 2 && start[0] == '\\' && start[1] == 'N') {
            m_cells[c] = {};
            m_cellNull[c] = true;
            continue;
        }
        m_cellNull[c] = false;
        if (!escaped) {
            m_cells[c] = std::string_view(start, size_t(stop - start));
            continue;
        }
        const size_t from = m_unescaped.size();
        for (const char *q = start; q < stop; ++q) {
            if (*q != '\\' || q + 1 >= stop) {
                m_unescaped += *q;
                continue;
            }
            switch (*++q) {
            case 'b': m_unescaped += '\b'; break;
            case 'f': m_unescaped += '\f'; break;
            case 'n': m_unescaped += '\n'; break;
            case 'r': m_unescaped += '\r'; break;
            case 't': m_unescaped += '\t'; break;
            case 'v': m_unescaped += '\v'; break;
            default: m_unescaped += *q;
            }
        }
        // Reserved for the whole row beforehand, so earlier cells stay where they are.
        m_cells[c] = std::string_view(m_unescaped.data() + from, m_unescaped.size() - from);
    }
    return true;
}

void PgStatement::endCopy()
{
    PQfreemem(m_line);
    m_line = nullptr;
    if (!m_copying)
        return;
    m_copying = false;
    // Read to the end rather than cancelled: a cancel that arrives late would hit the next statement.
    char *line = nullptr;
    while (PQgetCopyData(m_db->m_conn, &line, 0) > 0) {
        PQfreemem(line);
        line = nullptr;
    }
    while (PGresult *res = PQgetResult(m_db->m_conn))
        PQclear(res);
}

bool PgStatement::step()
{
    if (m_copying)
        return nextCopyRow();
    if (m_streaming && m_values.empty() && !m_returnsRowid) {
        if (m_row >= 0)
            return false; // the stream has ended
        m_row = 0;
        return startCopy();
    }
    if (m_res)
        return ++m_row < PQntuples(m_res);
    std::vector<const char *> values(m_values.size());
    for (size_t i = 0; i < m_values.size(); ++i)
        values[i] = m_nulls[i] ? nullptr : m_values[i].constData();
    const auto execute = [&] {
        return PQexecParams(m_db->m_conn, m_sql.constData(), int(values.size()), nullptr, values.data(), nullptr,
                            nullptr, 0);
    };
    if (m_db->atTop() && m_writes) {
        m_res = m_db->writeAlone(execute);
    } else {
        const bool alone = m_db->atTop();
        m_db->ensureConnected();
        m_res = execute();
        if (alone && !m_writes && PQresultStatus(m_res) == PGRES_FATAL_ERROR && connectionGone(m_res, m_db->m_conn)) {
            // A read outside a transaction is asked once more of the server as it answers now.
            PQclear(m_res);
            m_res = nullptr;
            m_db->reconnect();
            m_res = execute();
        }
    }
    const ExecStatusType status = PQresultStatus(m_res);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const DbError error = serverError(m_res, m_db->m_conn);
        reset();
        throw error;
    }
    m_classes.assign(size_t(PQnfields(m_res)), -1);
    // Every column's class now: the rows may be read on another thread, which must not use the connection.
    for (int c = 0; c < PQnfields(m_res); ++c)
        classOf(c);
    m_db->m_changes = atoi(PQcmdTuples(m_res));
    if (m_returnsRowid) {
        if (PQntuples(m_res) > 0)
            m_db->m_lastRowid = strtoll(PQgetvalue(m_res, PQntuples(m_res) - 1, 0), nullptr, 10);
        m_row = PQntuples(m_res);
        return false;
    }
    m_row = 0;
    return m_row < PQntuples(m_res);
}

const PGresult *PgStatement::meta() const
{
    if (m_res)
        return m_res;
    if (!m_desc) {
        const bool alone = m_db->atTop();
        m_db->ensureConnected();
        PGresult *prepared = PQprepare(m_db->m_conn, "", m_sql.constData(), int(m_values.size()), nullptr);
        if (alone && PQresultStatus(prepared) == PGRES_FATAL_ERROR && connectionGone(prepared, m_db->m_conn)) {
            // Describing a statement changes nothing: it is asked once more after reconnecting.
            PQclear(prepared);
            m_db->reconnect();
            prepared = PQprepare(m_db->m_conn, "", m_sql.constData(), int(m_values.size()), nullptr);
        }
        if (PQresultStatus(prepared) == PGRES_FATAL_ERROR && connectionGone(prepared, m_db->m_conn)) {
            PQclear(prepared);
            throw DbError(DbError::connectionLostText(), DbError::Kind::ConnectionLost);
        }
        const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
        const QString message = ok ? QString() : serverMessage(prepared, m_db->m_conn);
        PQclear(prepared);
        if (!ok)
            throw DbError(message);
        m_desc = PQdescribePrepared(m_db->m_conn, "");
        if (PQresultStatus(m_desc) != PGRES_COMMAND_OK) {
            const QString message = serverMessage(m_desc, m_db->m_conn);
            PQclear(m_desc);
            m_desc = nullptr;
            throw DbError(message);
        }
        m_classes.assign(size_t(PQnfields(m_desc)), -1);
    }
    return m_desc;
}

ColumnType PgStatement::classOf(int c) const
{
    int &known = m_classes[size_t(c)];
    if (known < 0) {
        switch (m_db->baseType(PQftype(meta(), c))) {
        case 16: case 20: case 21: case 23: case 26: known = int(ColumnType::Integer); break;
        case 700: case 701: case 1700: known = int(ColumnType::Float); break;
        case 17: known = int(ColumnType::Blob); break;
        default: known = int(ColumnType::Text);
        }
    }
    return ColumnType(known);
}

ColumnType PgStatement::columnType(int c) const
{
    if (m_copying)
        return m_cellNull[size_t(c)] ? ColumnType::Null : classOf(c);
    if (!m_res || m_row < 0 || m_row >= PQntuples(m_res)) // no row: the column's own class
        return classOf(c);
    return PQgetisnull(m_res, m_row, c) ? ColumnType::Null : classOf(c);
}

qint64 PgStatement::columnInt64(int c) const
{
    const std::string_view text = columnUtf8(c);
    if (text == "t")
        return 1;
    qint64 v = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), v).ec != std::errc())
        return qint64(columnDouble(c));
    return v;
}

double PgStatement::columnDouble(int c) const
{
    const std::string_view text = columnUtf8(c);
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v); // locale-free, unlike strtod
    return v;
}

QByteArray PgStatement::columnBlob(int c) const
{
    if (columnType(c) == ColumnType::Null)
        return {};
    const std::string text(columnUtf8(c)); // the unescaping wants the end marked
    size_t length = 0;
    unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text.c_str()), &length);
    const QByteArray out(reinterpret_cast<const char *>(bytes), qsizetype(length));
    PQfreemem(bytes);
    return out;
}

bool PgStatement::columnOrigin(int c, Origin &out) const
{
    const Oid oid = PQftable(meta(), c);
    const int attnum = PQftablecol(meta(), c);
    if (oid == InvalidOid || attnum <= 0)
        return false;
    const TableInfo *info = m_db->table(oid);
    const auto it = info->columns.find(attnum);
    if (it == info->columns.end())
        return false;
    out.table = info->name;
    out.column = it->name;
    out.declaredType = it->declared;
    out.autoIncrement = it->identity;
    return true;
}

bool PgStatement::columnHidden(int c) const
{
    return qstrcmp(PQfname(meta(), c), "rowid") == 0 && PQftable(meta(), c) != InvalidOid;
}

} // namespace

std::unique_ptr<Backend> openPostgres(const QString &uri)
{
    const QByteArray dbname = uri.toUtf8();
    const char *keys[] = {"dbname", "connect_timeout", "application_name", "client_encoding", nullptr};
    const char *values[] = {dbname.constData(), "5", "vizuvu", "UTF8", nullptr};
    PGconn *conn = PQconnectdbParams(keys, values, 1);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        const QString message = QString::fromUtf8(conn ? PQerrorMessage(conn) : "out of memory").trimmed();
        PQfinish(conn);
        // A server that does not answer (yet) is a lost connection; a refused login is not.
        const bool unreachable = message.contains(QLatin1String("Connection refused"))
                                 || message.contains(QLatin1String("No such file or directory"))
                                 || message.contains(QLatin1String("the database system is"))
                                 || message.contains(QLatin1String("timeout expired"))
                                 || message.contains(QLatin1String("could not connect"));
        if (unreachable)
            throw DbError(QStringLiteral("无法连接数据库服务器，请在服务器恢复后再试。"), DbError::Kind::ConnectionLost);
        throw DbError(message);
    }
    auto backend = std::make_unique<PgBackend>(conn);
    backend->configure();
    return backend;
}

} // namespace db
