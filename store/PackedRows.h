#pragma once

#include <QtGlobal>

#include <vector>

namespace store {

// Rows of text-protocol cells kept end to end in one buffer: each cell is its length (a varint,
// 0 for NULL, length + 1 otherwise) followed by its bytes. A million short rows cost their bytes
// plus a few bytes each, instead of the C API's pointers and bookkeeping per cell.
class PackedRows
{
public:
    struct Cell
    {
        const char *data = nullptr; // null for NULL
        size_t length = 0;
    };

    void clear();
    size_t rowCount() const { return m_starts.size(); }

    // Appends a row of `count` cells; data[i] null stands for NULL.
    void addRow(const char *const *data, const unsigned long *lengths, unsigned count);
    // One row's cells, packed as here, added to `out`; and cell `column` of a row so packed.
    static void appendCells(std::vector<char> &out, const char *const *data, const unsigned long *lengths,
                            unsigned count);
    static Cell cellOf(const char *row, unsigned column);
    // The bytes such a row takes here.
    static size_t rowBytes(const char *const *data, const unsigned long *lengths, unsigned count);
    // Room for `rows` more rows taking `bytes` more bytes, so that adding them copies nothing.
    void reserve(size_t rows, size_t bytes);
    // The cell `column` of row `row`.
    Cell cell(size_t row, unsigned column) const;
    // Row `row`'s cells, packed as appendCells packs them.
    std::vector<char> rowCells(size_t row) const;
    // Gives back the room kept for growth.
    void shrink();

private:
    std::vector<char> m_bytes;
    std::vector<quint64> m_starts;
};

} // namespace store
