/*
 * Stores rows as one byte vector plus each row's start offset; a cell is found by decoding the
 * length headers of the cells before it, so reading a column walks the row. The static helpers
 * pack and read rows in the same layout outside this store.
 */
#include "store/PackedRows.h"

namespace store {

void PackedRows::clear()
{
    // Swapping with empty vectors gives their memory back, which clear() would keep as capacity.
    std::vector<char>().swap(m_bytes);
    std::vector<quint64>().swap(m_starts);
}

size_t PackedRows::rowBytes(const char *const *data, const unsigned long *lengths, unsigned count)
{
    size_t bytes = 0;
    for (unsigned c = 0; c < count; ++c) {
        const size_t length = data[c] ? size_t(lengths[c]) : 0;
        // Example: NULL takes one byte 0; an empty string one byte 1, so the two stay apart; 200
        // bytes give header 201, two 7-bit groups, 202 bytes in all.
        quint64 header = data[c] ? quint64(length) + 1 : 0;
        do {
            ++bytes;
            header >>= 7;
        } while (header);
        bytes += length;
    }
    return bytes;
}

void PackedRows::reserve(size_t rows, size_t bytes)
{
    m_starts.reserve(m_starts.size() + rows);
    m_bytes.reserve(m_bytes.size() + bytes);
}

void PackedRows::appendCells(std::vector<char> &out, const char *const *data, const unsigned long *lengths,
                             unsigned count)
{
    for (unsigned c = 0; c < count; ++c) {
        const size_t length = data[c] ? size_t(lengths[c]) : 0;
        quint64 header = data[c] ? quint64(length) + 1 : 0;
        do {
            // Low seven bits first, the high bit set on every byte but the last: 201 is written as
            // 0xC9 then 0x01.
            const char byte = char(header & 0x7F);
            header >>= 7;
            out.push_back(header ? char(byte | 0x80) : byte);
        } while (header);
        if (length)
            out.insert(out.end(), data[c], data[c] + length);
    }
}

void PackedRows::addRow(const char *const *data, const unsigned long *lengths, unsigned count)
{
    m_starts.push_back(m_bytes.size());
    appendCells(m_bytes, data, lengths, count);
}

std::vector<char> PackedRows::rowCells(size_t row) const
{
    // The last row runs to the buffer's end.
    const size_t end = row + 1 < m_starts.size() ? m_starts[row + 1] : m_bytes.size();
    return {m_bytes.begin() + std::ptrdiff_t(m_starts[row]), m_bytes.begin() + std::ptrdiff_t(end)};
}

PackedRows::Cell PackedRows::cell(size_t row, unsigned column) const
{
    // Preconditions: row is below rowCount() and column below the row's cell count.
    return cellOf(m_bytes.data() + m_starts[row], column);
}

PackedRows::Cell PackedRows::cellOf(const char *row, unsigned column)
{
    const char *p = row;
    for (unsigned c = 0;; ++c) {
        quint64 header = 0;
        for (int shift = 0;; shift += 7) {
            const auto byte = static_cast<unsigned char>(*p++);
            header |= quint64(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                break;
        }
        const size_t length = header ? size_t(header - 1) : 0;
        if (c == column)
            return header ? Cell{p, length} : Cell{};
        p += length;
    }
}

void PackedRows::shrink()
{
    m_bytes.shrink_to_fit();
    m_starts.shrink_to_fit();
}

} // namespace store
