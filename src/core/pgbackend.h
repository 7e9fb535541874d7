#pragma once
#include "backend.h"

namespace db {

// Connects to a PostgreSQL database by URI; the password, if any, comes from libpq's
// own places (~/.pgpass, PGPASSFILE). Throws DbError when the server cannot be reached.
std::unique_ptr<Backend> openPostgres(const QString &uri);

} // namespace db
