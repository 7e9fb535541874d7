#pragma once
#include <QString>

// Creates a new database file from a schema script, keeping a salted hash of the
// database password. Writes under a temporary name and renames at the end, so a
// failure leaves no file behind. Throws DbError; never overwrites an existing file.
void createDatabase(const QString &schemaPath, const QString &outPath, const QString &password);

// Creates the same schema, the server's date function and the password record on an
// empty PostgreSQL database, in one transaction. Throws DbError; refuses a database
// that holds the program's tables already.
void createServerDatabase(const QString &schemaPath, const QString &uri, const QString &password);
