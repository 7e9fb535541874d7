#pragma once
#include <QString>

// Creates a new database file from a schema script, keeping a salted hash of the
// database password. Writes under a temporary name and renames at the end, so a
// failure leaves no file behind. Throws DbError; never overwrites an existing file.
void createDatabase(const QString &schemaPath, const QString &outPath, const QString &password);
