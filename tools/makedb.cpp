// Creates the delivered database from the schema script, protected by the database
// password of the program's connection string. Never overwrites an existing file.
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
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: makedb SCHEMA.sql OUTPUT.mdb\n");
        return 2;
    }
    Connection parse(QStringLiteral("makedb"));
    parse.setConnectionString(QLatin1String(frmdata::ConnectionString));
    try {
        createDatabase(args[1], args[2], parse.password());
    } catch (const DbError &e) {
        std::fprintf(stderr, "makedb: %s\n", qPrintable(e.message()));
        return 1;
    }
    std::printf("created %s\n", qPrintable(args[2]));
    return 0;
}
