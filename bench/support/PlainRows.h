#pragma once

#include <QByteArray>

#include <string>
#include <vector>

namespace store {
class Connection;
}

namespace benchenv {

// The floor of reading a statement: the C API alone (of the library behind the connection),
// every cell copied into plain rows.
std::vector<std::vector<std::string>> plainRows(const store::Connection &connection, const QByteArray &sql);

} // namespace benchenv
