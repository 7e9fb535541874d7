// Creates the delivered database from the schema script, protected by the database
// password of the program's connection string. Never overwrites an existing file.
// With --server URI the same schema goes onto an empty PostgreSQL database; a server
// database made by an older makedb gets every step of the upgrade list it lacks (tables
// and indexes added since), and each step taken is printed.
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
    QStringList taken;
    try {
        if (server)
            created = createServerDatabase(args[3], args[2], parse.password(), &taken);
        else
            createDatabase(args[1], args[2], parse.password());
    } catch (const DbError &e) {
        std::fprintf(stderr, "makedb: %s\n", qPrintable(e.message()));
        return 1;
    }
    for (const QString &step : taken)
        std::printf("added %s\n", qPrintable(step));
    if (!created && taken.isEmpty())
        std::printf("up to date, nothing added: %s\n", qPrintable(args[2]));
    else
        std::printf("%s %s\n", created ? "created" : "brought up to date", qPrintable(args[2]));
    // A table added since needs the desks' rights, unless default privileges give them.
    for (const QString &step : taken)
        if (step.startsWith(QLatin1String("table ")))
            std::printf("desks need rights on %s: grant select, insert, update, delete on \"%s\" to DESKROLE\n",
                        qPrintable(step.mid(6)), qPrintable(step.mid(6)));
    return 0;
}
