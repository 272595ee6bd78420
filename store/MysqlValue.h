#pragma once

// Internal to store/: the C API's values turned into the program's, and back.

#include "store/ValueKind.h"

#include <mysql.h>

#include <QDate>
#include <QDateTime>
#include <QVariant>

namespace store::detail {

ValueKind kindOf(const MYSQL_FIELD &field);
// The value of one cell as the text protocol delivers it; data == nullptr is NULL.
QVariant toVariant(ValueKind kind, const char *data, unsigned long length);

} // namespace store::detail
