#pragma once

#include <QString>

namespace store {
class Connection;

// Runs every statement of an SQL script file (Windows-1251) against the connection's current
// database, one after the other. Throws Error when the file cannot be read, DbError when a
// statement fails (the statements before it stay done). On the embedded server, which runs
// without InnoDB, a table the script makes with ENGINE=InnoDB gets the server's own engine.
void runScriptFile(Connection &connection, const QString &path);

// The statement without its "ENGINE=InnoDB" table option (outside quotes and comments).
QString withoutInnoDbEngine(const QString &statement);

} // namespace store
