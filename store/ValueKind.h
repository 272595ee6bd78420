#pragma once

namespace store::detail {

// How a column's values are read: the C API's field types, grouped.
enum class ValueKind { Integer, Real, Text, Bytes, Date, DateTime, Time };

} // namespace store::detail
