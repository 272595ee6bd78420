#pragma once

#include <QByteArray>

#include <string>
#include <vector>

struct st_mysql;

namespace benchenv {

// The floor of reading a statement: the C API alone, every cell copied into plain rows.
std::vector<std::vector<std::string>> plainRows(st_mysql *mysql, const QByteArray &sql);

} // namespace benchenv
