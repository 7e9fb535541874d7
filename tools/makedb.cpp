// Creates the delivered database from the schema script, protected by the database
// password of the program's connection string. Never overwrites an existing file.
// With --server URI the same schema goes onto an empty PostgreSQL database; a server
// database made by an older makedb gets the tables added since.
#include "connection.h"
#include "datamodule.h"
#include "dbcreate.h"
#include "dberror.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool server = args.size() == 4 && args[1] == QLatin1String("--server");
    if (args.size() != 3 && !server) {
        std::fprintf(stderr, "usage: makedb SCHEMA.sql OUTPUT.mdb\n"
                             "       makedb --server postgresql://user@host:port/dbname SCHEMA.sql\n");
        return 2;
    }
    Connection parse(QStringLiteral("makedb"));
    parse.setConnectionString(QLatin1String(frmdata::ConnectionString));
    bool created = true;
    try {
        if (server)
            created = createServerDatabase(args[3], args[2], parse.password());
        else
            createDatabase(args[1], args[2], parse.password());
    } catch (const DbError &e) {
        std::fprintf(stderr, "makedb: %s\n", qPrintable(e.message()));
        return 1;
    }
    std::printf("%s %s\n", created ? "created" : "brought up to date", qPrintable(args[2]));
    return 0;
}
