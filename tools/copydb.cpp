// Copies every row of a cars.mdb file into a server database made by makedb --server,
// in one transaction, and checks every table's row count afterwards. A refused row or a
// count that differs leaves the server database as it was.
#include "connection.h"
#include "datamodule.h"
#include "dberror.h"
#include "schemaupgrade.h"
#include "sqltranslate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>
#include <libpq-fe.h>

namespace {

void run(PGconn *conn, const QString &sql)
{
    PGresult *res = PQexec(conn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(res);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const QString message = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
        PQclear(res);
        throw DbError(message);
    }
    PQclear(res);
}

// A name the schema writes bare is folded to lower case by the server; others are quoted as they stand.
QString serverName(const QString &name)
{
    static const QRegularExpression bare(QStringLiteral(R"(^[\w]+$)"), QRegularExpression::UseUnicodePropertiesOption);
    return sqltranslate::quoteIdentifier(bare.match(name).hasMatch() ? name.toLower() : name);
}

// Text as an SQL literal: names from the file go into statements only this way.
QString literal(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

qint64 count(PGconn *conn, const QString &table)
{
    PGresult *res = PQexec(conn, (QStringLiteral("select count(*) from ") + serverName(table)).toUtf8().constData());
    if (PQresultStatus(res) != PGRES_TUPLES_OK) {
        const QString message = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
        PQclear(res);
        throw DbError(message);
    }
    const qint64 n = strtoll(PQgetvalue(res, 0, 0), nullptr, 10);
    PQclear(res);
    return n;
}

// One value in COPY's text format.
void appendValue(QByteArray &line, const Statement &st, int c)
{
    switch (st.columnType(c)) {
    case db::ColumnType::Null: line += "\\N"; return;
    case db::ColumnType::Integer: line += QByteArray::number(st.columnInt64(c)); return;
    case db::ColumnType::Float: line += QByteArray::number(st.columnDouble(c), 'g', 17); return;
    // Bytes (a paper's contents) as bytea's hex form, its backslash doubled for COPY.
    case db::ColumnType::Blob: line += "\\\\x" + st.columnBlob(c).toHex(); return;
    default:
        for (char ch : st.columnUtf8(c)) {
            switch (ch) {
            case '\\': line += "\\\\"; break;
            case '\t': line += "\\t"; break;
            case '\n': line += "\\n"; break;
            case '\r': line += "\\r"; break;
            default: line += ch;
            }
        }
    }
}

void copyTable(Connection &source, PGconn *conn, const QString &table)
{
    Statement st(source.handle(), QStringLiteral("select * from %1 order by rowid").arg(sqltranslate::quoteIdentifier(table)));
    bool more = st.step();
    QStringList columns;
    for (int c = 0; c < st.columnCount(); ++c)
        columns << serverName(st.columnName(c));
    PGresult *res = PQexec(conn, QStringLiteral("copy %1 (%2) from stdin")
                                     .arg(serverName(table), columns.join(QStringLiteral(", ")))
                                     .toUtf8()
                                     .constData());
    if (PQresultStatus(res) != PGRES_COPY_IN) {
        const QString message = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
        PQclear(res);
        throw DbError(message);
    }
    PQclear(res);
    QByteArray buffer;
    for (; more; more = st.step()) {
        for (int c = 0; c < st.columnCount(); ++c) {
            if (c)
                buffer += '\t';
            appendValue(buffer, st, c);
        }
        buffer += '\n';
        if (buffer.size() > (1 << 20)) {
            PQputCopyData(conn, buffer.constData(), int(buffer.size()));
            buffer.clear();
        }
    }
    PQputCopyData(conn, buffer.constData(), int(buffer.size()));
    PQputCopyEnd(conn, nullptr);
    res = PQgetResult(conn);
    const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
    const QString message = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
    PQclear(res);
    while ((res = PQgetResult(conn)))
        PQclear(res);
    if (!ok)
        throw DbError(QStringLiteral("%1: %2").arg(table, message));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: copydb cars.mdb postgresql://user@host:port/dbname\n");
        return 2;
    }
    const QFileInfo file(args[1]);
    const QString uri = args[2];
    PGconn *conn = nullptr;
    try {
        // The file is opened as the program opens it, from its own folder.
        QDir::setCurrent(file.absolutePath());
        Connection source(QStringLiteral("copydb"));
        source.setConnectionString(QLatin1String(frmdata::ConnectionString));
        source.setServer(QString());
        if (file.fileName() != QLatin1String("cars.mdb"))
            throw DbError(QStringLiteral("the file to copy must be named cars.mdb"));
        source.open();
        // The server database must be one the program may open: made by makedb --server.
        Connection target(QStringLiteral("copydb-server"));
        target.setConnectionString(QLatin1String(frmdata::ConnectionString));
        target.setServer(uri);
        target.open();
        target.close();

        QStringList tables;
        {
            Statement st(source.handle(), QStringLiteral("select name from sqlite_master where type = 'table' "
                                                         "and name not like 'sqlite%' and name <> ? order by name"));
            st.bind(1, QString::fromUtf8(Connection::SecurityTable));
            while (st.step())
                tables << st.columnText(0);
        }
        // The sums the server's triggers keep are made there as the rows arrive.
        for (const QString &filled : schemaupgrade::filledTables())
            tables.removeAll(filled);

        const QByteArray dbname = uri.toUtf8();
        const char *keys[] = {"dbname", "client_encoding", nullptr};
        const char *values[] = {dbname.constData(), "UTF8", nullptr};
        conn = PQconnectdbParams(keys, values, 1);
        if (PQstatus(conn) != CONNECTION_OK)
            throw DbError(QString::fromUtf8(PQerrorMessage(conn)).trimmed());
        run(conn, QStringLiteral("begin"));
        // makedb --server leaves the administrator row; the file brings its own users.
        const QString staff = QStringLiteral("工作人员");
        if (tables.contains(staff) && count(conn, staff) == 1)
            run(conn, QStringLiteral("delete from %1").arg(sqltranslate::quoteIdentifier(staff)));
        // So do the common maintenance items, while no plan on the server names them.
        const QString items = QStringLiteral("保养项目");
        if (tables.contains(items) && count(conn, QStringLiteral("保养计划")) == 0)
            run(conn, QStringLiteral("delete from %1").arg(sqltranslate::quoteIdentifier(items)));
        for (const QString &table : tables)
            if (count(conn, table) > 0)
                throw DbError(QStringLiteral("%1 on the server holds rows already").arg(table));
        for (const QString &table : tables) {
            copyTable(source, conn, table);
            // Auto-numbers go on after the highest number copied.
            PGresult *res = PQexec(conn, QStringLiteral("select attname from pg_attribute where attrelid = %1::regclass "
                                                        "and attidentity <> ''")
                                             .arg(literal(serverName(table)))
                                             .toUtf8()
                                             .constData());
            QStringList identities;
            for (int r = 0; PQresultStatus(res) == PGRES_TUPLES_OK && r < PQntuples(res); ++r)
                identities << QString::fromUtf8(PQgetvalue(res, r, 0));
            PQclear(res);
            for (const QString &column : identities)
                run(conn, QStringLiteral("select setval(pg_get_serial_sequence(%1, %2), "
                                         "(select coalesce(max(%3), 0) + 1 from %4), false)")
                              .arg(literal(serverName(table)), literal(column), sqltranslate::quoteIdentifier(column),
                                   serverName(table)));
        }
        for (const QString &table : tables) {
            Statement st(source.handle(), QStringLiteral("select count(*) from %1").arg(sqltranslate::quoteIdentifier(table)));
            st.step();
            const qint64 expected = st.columnInt64(0);
            const qint64 copied = count(conn, table);
            if (copied != expected)
                throw DbError(QStringLiteral("%1: %2 rows in the file, %3 on the server").arg(table).arg(expected).arg(copied));
            std::printf("%s\t%lld\n", table.toUtf8().constData(), static_cast<long long>(copied));
        }
        run(conn, QStringLiteral("commit"));
        // The planner's figures of the copied tables now, not when the server next gets round
        // to them: the first desks read whole tables and the totals right away.
        run(conn, QStringLiteral("analyze"));
        PQfinish(conn);
    } catch (const DbError &e) {
        PQfinish(conn); // an open transaction ends without its rows
        std::fprintf(stderr, "copydb: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
