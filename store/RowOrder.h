#pragma once

#include "store/ValueKind.h"

#include <QVariant>

#include <string>
#include <utility>
#include <vector>

namespace store::detail {

// The values of one sort column for every row, made once before sorting: numbers as numbers,
// texts as collation keys laid end to end in one buffer. Rows not set are null; nulls order
// first.
class SortColumn
{
public:
    SortColumn(ValueKind kind, bool descending, size_t rows);

    // A value as the dataset holds it (a row saved here).
    void set(size_t row, const QVariant &value);
    // A cell as the text protocol gives it; a null pointer is NULL.
    void set(size_t row, const char *cell, size_t length);

    bool descending() const { return m_descending; }
    // <0, 0 or >0 as row a orders before, with or after row b, ascending.
    int compare(size_t a, size_t b) const;

    // The row's value from key byte `depth` on, as two big-endian words; see sortRows.
    struct Prefix
    {
        quint64 high = 0;
        quint64 low = 0;
        quint8 present = 0;
        quint8 length = 0; // key bytes from depth on, up to 16; 17 when more follow
    };
    Prefix prefix(size_t row, size_t depth) const;

private:
    void setBytes(size_t row, const char *data, size_t size);

    ValueKind m_kind;
    bool m_descending;
    std::vector<char> m_null;
    std::vector<qint64> m_integer;
    std::vector<double> m_real;
    std::string m_keys;
    std::vector<std::pair<quint32, quint32>> m_span; // offset and length in m_keys
};

// Orders `rows` (the row numbers the columns were filled for) by the columns in turn, stably:
// rows equal in every column keep their order. Returns for each position whether its row equals
// the one before it in every column.
std::vector<bool> sortRows(std::vector<int> &rows, const std::vector<SortColumn> &columns);

} // namespace store::detail
