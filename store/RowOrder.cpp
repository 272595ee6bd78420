/*
 * Sorts row numbers by several columns whose values are first gathered into SortColumn objects,
 * either from dataset values or from cells of the text protocol. Each column keeps a null flag per
 * row plus one typed array, and texts, dates and the other non-numeric kinds are stored as byte
 * keys in a shared buffer addressed by offset and length. sortRows orders rows by the first column
 * through 16-byte prefixes copied into Entry records, reading further into longer keys only for
 * groups that still tie. It then sorts each remaining tie group with full compare calls over the
 * later columns, and its returned flags mark each position equal to the one before it.
 */
#include "store/RowOrder.h"

#include "store/Collation.h"

#include <QDateTime>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <tuple>

namespace store::detail {

SortColumn::SortColumn(ValueKind kind, bool descending, size_t rows)
    : m_kind(kind), m_descending(descending), m_null(rows, 1)
{
    if (kind == ValueKind::Integer)
        m_integer.resize(rows);
    else if (kind == ValueKind::Real)
        m_real.resize(rows);
    else
        m_span.resize(rows);
}

void SortColumn::setBytes(size_t row, const char *data, size_t size)
{
    const size_t start = m_keys.size();
    // Text goes through the collation key, so byte order follows the collation; other kinds keep
    // their own bytes, which compare as unsigned bytes.
    if (m_kind == ValueKind::Text)
        collation::appendSortKey(m_keys, data, qsizetype(size));
    else
        m_keys.append(data, size);
    m_span[row] = {quint32(start), quint32(m_keys.size() - start)};
}

void SortColumn::set(size_t row, const QVariant &value)
{
    if (value.isNull())
        return;
    m_null[row] = 0;
    switch (m_kind) {
    case ValueKind::Integer:
        m_integer[row] = value.toLongLong();
        return;
    case ValueKind::Real:
        m_real[row] = value.toDouble();
        return;
    case ValueKind::Text: {
        const size_t start = m_keys.size();
        m_keys += collation::sortKey(value.toString());
        m_span[row] = {quint32(start), quint32(m_keys.size() - start)};
        return;
    }
    default: {
        // The text the server gives for the same value, so that saved rows order among read ones.
        QByteArray bytes;
        // Fixed-width, zero-padded formats make byte order follow time order: "1945-05-09" sorts
        // before "1945-11-07".
        if (m_kind == ValueKind::Date)
            bytes = value.toDate().toString(Qt::ISODate).toLatin1();
        else if (m_kind == ValueKind::DateTime)
            bytes = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
        else if (m_kind == ValueKind::Time)
            bytes = value.toTime().toString(QStringLiteral("HH:mm:ss")).toLatin1();
        else
            bytes = value.toByteArray();
        setBytes(row, bytes.constData(), size_t(bytes.size()));
    }
    }
}

void SortColumn::set(size_t row, const char *cell, size_t length)
{
    if (!cell)
        return;
    m_null[row] = 0;
    if (m_kind == ValueKind::Integer)
        std::from_chars(cell, cell + length, m_integer[row]);
    else if (m_kind == ValueKind::Real)
        m_real[row] = QByteArray::fromRawData(cell, qsizetype(length)).toDouble();
    else
        setBytes(row, cell, length);
}

int SortColumn::compare(size_t a, size_t b) const
{
    if (m_null[a] || m_null[b])
        return int(!m_null[a]) - int(!m_null[b]);
    switch (m_kind) {
    case ValueKind::Integer: {
        const qint64 x = m_integer[a], y = m_integer[b];
        return x < y ? -1 : x > y;
    }
    case ValueKind::Real: {
        const double x = m_real[a], y = m_real[b];
        return x < y ? -1 : x > y;
    }
    default: {
        const auto [ao, al] = m_span[a];
        const auto [bo, bl] = m_span[b];
        // std::string_view compares chars as unsigned bytes, the same order as the unsigned bytes
        // that prefix packs.
        return std::string_view(m_keys.data() + ao, al).compare(std::string_view(m_keys.data() + bo, bl));
    }
    }
}

SortColumn::Prefix SortColumn::prefix(size_t row, size_t depth) const
{
    constexpr quint64 sign = quint64(1) << 63;
    Prefix p;
    if (m_null[row])
        return p;
    p.present = 1;
    if (m_kind == ValueKind::Integer) {
        // Flipping the sign bit makes unsigned order follow signed order, so -1 lands just below 0
        // and every negative value falls below every non-negative one.
        p.high = quint64(m_integer[row]) ^ sign;
    } else if (m_kind == ValueKind::Real) {
        const double value = m_real[row] == 0 ? 0.0 : m_real[row]; // -0 equals 0
        const quint64 bits = std::bit_cast<quint64>(value);
        // Negative values have all their bits inverted, so a larger magnitude gives a smaller
        // word; non-negative values get the sign bit set, which puts them above every negative
        // value.
        p.high = bits & sign ? ~bits : bits | sign;
    } else {
        const auto [offset, length] = m_span[row];
        // The bytes from depth to the end of the key are copied, at most 16, and the rest of the
        // buffer stays zero; a 20-byte key gives length 17 at depth 0 (more bytes follow) and
        // length 4 at depth 16.
        const size_t rest = length > depth ? length - depth : 0;
        unsigned char bytes[16] = {};
        std::memcpy(bytes, m_keys.data() + offset + std::min<size_t>(depth, length), std::min<size_t>(rest, 16));
        for (int i = 0; i < 8; ++i) {
            p.high = p.high << 8 | bytes[i];
            p.low = p.low << 8 | bytes[8 + i];
        }
        // Numeric prefixes keep length 0, so their ties are never examined at a greater depth.
        p.length = quint8(std::min<size_t>(rest, 17));
    }
    return p;
}

namespace {

// A row as the sort moves it: 16 bytes of its first sort column's key, so that comparisons are
// settled on the entries being merged, without reaching into the column's arrays.
struct Entry
{
    quint64 high = 0;
    quint64 low = 0;
    int row = 0;
    quint8 present = 0;
    quint8 length = 0;

    void take(const SortColumn::Prefix &p)
    {
        high = p.high;
        low = p.low;
        present = p.present;
        length = p.length;
    }
    // Zero padding orders a key before its longer continuations, and the length tells a key
    // from the same key padded.
    auto order() const { return std::tie(present, high, low, length); }
};

// Orders the entries by the first column 16 key bytes at a time: a run of rows that share them
// is sorted again by its next 16, and so on until the keys differ or end. Marks in `same` the
// rows equal to the one before them.
void sortByFirstColumn(const SortColumn &column, std::vector<Entry> &entries, std::vector<bool> &same)
{
    struct Range
    {
        size_t from, to, depth;
    };
    std::vector<Range> pending{{0, entries.size(), 0}};
    while (!pending.empty()) {
        const Range range = pending.back();
        pending.pop_back();
        const auto begin = entries.begin() + qsizetype(range.from), end = entries.begin() + qsizetype(range.to);
        // The depth-0 prefixes were taken when sortRows built the entries; deeper ranges load
        // theirs here.
        if (range.depth > 0)
            for (auto e = begin; e != end; ++e)
                e->take(column.prefix(size_t(e->row), range.depth));
        if (column.descending())
            std::stable_sort(begin, end, [](const Entry &a, const Entry &b) { return b.order() < a.order(); });
        else
            std::stable_sort(begin, end, [](const Entry &a, const Entry &b) { return a.order() < b.order(); });
        for (size_t i = range.from; i < range.to;) {
            size_t j = i + 1;
            while (j < range.to && entries[j].order() == entries[i].order())
                ++j;
            // Equal order also means equal length, so the first entry speaks for the group; 17
            // means the keys go on past these 16 bytes. A lone entry that has more bytes is
            // already distinct and needs no further pass.
            if (entries[i].length > 16) {
                if (j - i > 1)
                    pending.push_back({i, j, range.depth + 16});
            } else {
                // These keys ended within the bytes just compared and match, so every entry after
                // the group's first equals the one before it.
                for (size_t k = i + 1; k < j; ++k)
                    same[k] = true;
            }
            i = j;
        }
    }
}

} // namespace

std::vector<bool> sortRows(std::vector<int> &rows, const std::vector<SortColumn> &columns)
{
    // Position 0 is never marked, having no row before it.
    std::vector<bool> same(rows.size(), false);
    // With no column the rows keep their order and nothing is marked equal.
    if (columns.empty() || rows.empty())
        return same;
    std::vector<Entry> entries(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        entries[i].row = rows[i];
        entries[i].take(columns.front().prefix(size_t(rows[i]), 0));
    }
    sortByFirstColumn(columns.front(), entries, same);

    // Rows equal in the first column, by the others.
    const auto compareRest = [&columns](int a, int b) {
        for (size_t c = 1; c < columns.size(); ++c)
            if (const int r = columns[c].compare(size_t(a), size_t(b)); r != 0)
                return columns[c].descending() ? -r : r;
        return 0;
    };
    if (columns.size() > 1) {
        // A run is one position followed by every position marked same; only runs of two or more
        // need the later columns.
        for (size_t i = 0; i < entries.size();) {
            size_t j = i + 1;
            while (j < entries.size() && same[j])
                ++j;
            if (j - i > 1) {
                std::stable_sort(entries.begin() + qsizetype(i), entries.begin() + qsizetype(j),
                                 [&](const Entry &a, const Entry &b) { return compareRest(a.row, b.row) < 0; });
                for (size_t k = i + 1; k < j; ++k)
                    same[k] = compareRest(entries[k - 1].row, entries[k].row) == 0;
            }
            i = j;
        }
    }
    // The row numbers are written back in their new order; the entries carry row numbers, not
    // positions.
    for (size_t i = 0; i < entries.size(); ++i)
        rows[i] = entries[i].row;
    return same;
}

} // namespace store::detail
