#pragma once

#include <QString>

namespace store {
class Connection;

// Runs every statement of an SQL script file (Windows-1251) against the connection's current
// database, one after the other. Throws Error when the file cannot be read, DbError when a
// statement fails (the statements before it stay done).
void runScriptFile(Connection &connection, const QString &path);

} // namespace store
