#pragma once
#include "backend.h"

#include <QStringList>

class Connection;

// The table of the program's own that keeps each login user's password as a salted
// slow hash (the user table's 50-character password column cannot hold one) and
// whether the user manages users. Older databases lack it: the start-up upgrade adds
// it to a file, makedb --server to a server database.
namespace usertables {

constexpr const char *Table = "用户口令";

// The statements that create the table and its index, as the schema writes them.
QStringList createStatements();

// Creates the table where the database lacks it, in one transaction. Returns true when
// it was created. Throws DbError.
bool ensure(db::Backend *db);
bool ensure(Connection &connection);

} // namespace usertables
