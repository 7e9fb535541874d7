#pragma once
#include "backend.h"

#include <QStringList>

class Connection;

// The table of the program's own that keeps each login user's password as a salted
// slow hash (the user table's 50-character password column cannot hold one) and
// whether the user manages users. Older databases lack it: it is a step of the upgrade
// list (schemaupgrade), which the start-up applies to a file and makedb --server to a server.
namespace usertables {

constexpr const char *Table = "用户口令";

// The statements that create the table and its index, as the schema writes them.
QStringList createStatements();

} // namespace usertables
