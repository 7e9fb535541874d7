#pragma once
#include <QStringList>

// Creates a new database file from a schema script, keeping a salted hash of the
// database password. Writes under a temporary name and renames at the end, so a
// failure leaves no file behind. Throws DbError; never overwrites an existing file.
void createDatabase(const QString &schemaPath, const QString &outPath, const QString &password);

// Creates the same schema, the server's date function and the password record on an
// empty PostgreSQL database, in one transaction, and returns true. On a database that
// holds the program's tables already it applies the steps of the upgrade list the database
// lacks (schemaupgrade) and returns false. Each step taken is added to taken, as
// "table NAME" or "index NAME". Throws DbError.
bool createServerDatabase(const QString &schemaPath, const QString &uri, const QString &password,
                          QStringList *taken = nullptr);
