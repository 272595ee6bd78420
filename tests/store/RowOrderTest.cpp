// A list's local order: rows sorted by the values of their sort columns must come out as a plain
// stable sort by the columns' comparison would put them, ties marked, whatever the keys share.

#include "store/RowOrder.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <random>

using store::detail::SortColumn;
using store::detail::sortRows;
using store::detail::ValueKind;

namespace {

// Texts that share long runs around the 16 and 32 bytes the sort takes at a time, differ in
// case or trailing spaces only, or run into zero bytes.
std::string randomBytes(std::mt19937 &rng, ValueKind kind)
{
    // Each stem sits just under, at or just over 16 or 32 bytes, so keys that share a long prefix
    // differ only near those lengths; the capitalised and trailing-space stems differ from the
    // plain one in nothing but case or a space.
    static const std::string stems[] = {
        "",
        "a",
        "View of the qua",                  // 15 bytes
        "View of the quay",                 // 16
        "View of the quay ",                // 17, the trailing space does not count in a text
        "View of the quay and",             // 20
        "View of the quay and the bridge",  // 31
        "View of the quay and the bridges", // 32
        "VIEW OF THE QUAY AND THE BRIDGES ",
        "View of the quay and the bridges.",
    };
    // Text values draw only from the first four tails, so they never gain a zero byte or a high
    // byte; Bytes values draw from all seven.
    static const char tails[] = {'a', 'b', 'B', ' ', '\0', '\xFF', '\xC0'};
    std::string text = stems[rng() % std::size(stems)];
    // Zero to three tails are added, so a stem may come back unchanged and tie with another row.
    for (unsigned n = rng() % 4; n > 0; --n)
        text += tails[rng() % (kind == ValueKind::Text ? 4 : std::size(tails))];
    return text;
}

void fill(SortColumn &column, ValueKind kind, size_t rows, std::mt19937 &rng)
{
    for (size_t r = 0; r < rows; ++r) {
        // About one row in ten is never set, so the sort also meets nulls among the values.
        if (rng() % 10 == 0)
            continue; // null
        if (kind == ValueKind::Integer) {
            static const qint64 edges[] = {std::numeric_limits<qint64>::min(), -1, 0, 1, std::numeric_limits<qint64>::max()};
            // Two rows in three get a value from -3 to 3 (rng() % 7 gives 0..6, less 3), so ties
            // are frequent; the rest get one of the 64-bit extremes or a value next to zero.
            const QByteArray cell = QByteArray::number(rng() % 3 ? qint64(rng() % 7) - 3 : edges[rng() % 5]);
            column.set(r, cell.constData(), size_t(cell.size()));
        } else if (kind == ValueKind::Real) {
            static const double values[] = {-1e300, -2.5, -0.0, 0.0, 1e-300, 2.5, 1e300};
            // With 17 significant digits each text reads back as the same double, both zeros
            // included.
            const QByteArray cell = QByteArray::number(values[rng() % 7], 'g', 17);
            column.set(r, cell.constData(), size_t(cell.size()));
        } else {
            const std::string text = randomBytes(rng, kind);
            column.set(r, text.data(), text.size());
        }
    }
}

} // namespace

TEST(RowOrder, SortsAsAPlainStableSortByTheColumnsAndMarksTies)
{
    struct Case
    {
        std::vector<std::pair<ValueKind, bool>> columns; // kind, descending
    };
    // Single-column keys of several kinds, some descending, and mixed keys of two and three
    // columns, where a later column only decides rows that tie on the earlier ones.
    const Case cases[] = {
        {{{ValueKind::Text, false}}},
        {{{ValueKind::Text, true}}},
        {{{ValueKind::Bytes, false}}},
        {{{ValueKind::Integer, false}}},
        {{{ValueKind::Integer, true}}},
        {{{ValueKind::Real, false}}},
        {{{ValueKind::Text, true}, {ValueKind::Integer, false}}},
        {{{ValueKind::Integer, false}, {ValueKind::Text, true}, {ValueKind::Real, false}}},
    };
    // The fixed seed draws the same data on every run, so a failure can be reproduced.
    std::mt19937 rng(7);
    for (const Case &c : cases) {
        for (size_t rowCount : {size_t(2), size_t(50), size_t(3000)}) {
            std::vector<SortColumn> columns;
            for (const auto &[kind, descending] : c.columns)
                fill(columns.emplace_back(kind, descending, rowCount), kind, rowCount, rng);
            // Some rows left out, as a filter leaves them, in an order of their own.
            std::vector<int> rows;
            // About four rows in five are kept and then shuffled, so the input is a subset in an
            // arbitrary order.
            for (int r = 0; r < int(rowCount); ++r)
                if (rng() % 5)
                    rows.push_back(r);
            std::shuffle(rows.begin(), rows.end(), rng);

            // Columns are compared in turn and the first nonzero result decides, negated for a
            // descending column; 0 means the rows tie on every column.
            const auto compare = [&](int a, int b) {
                for (const SortColumn &column : columns)
                    if (const int r = column.compare(size_t(a), size_t(b)); r != 0)
                        return column.descending() ? -r : r;
                return 0;
            };
            std::vector<int> expected = rows;
            // stable_sort keeps the shuffled order among tied rows, so sortRows must keep it too.
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return compare(a, b) < 0; });
            std::vector<bool> expectedTies(expected.size(), false);
            // A flag is true when the row compares equal to the one before it, and the first is
            // always false; keys 1, 1, 2 give false, true, false.
            for (size_t i = 1; i < expected.size(); ++i)
                expectedTies[i] = compare(expected[i - 1], expected[i]) == 0;

            // sortRows reorders rows in place and returns the tie flags.
            const std::vector<bool> ties = sortRows(rows, columns);
            // The loop runs 8 cases at 3 sizes, 24 sorts, so each failure is labelled with its
            // case.
            SCOPED_TRACE(testing::Message() << "columns " << c.columns.size() << ", first kind "
                                            << int(c.columns[0].first) << ", rows " << rowCount);
            EXPECT_EQ(rows, expected);
            EXPECT_EQ(ties, expectedTies);
        }
    }
}

// Each value is set once through the typed setter and once as the server's text through the byte
// setter, and the two must compare equal.
TEST(RowOrder, AValueSavedHereOrdersAsTheSameValueReadFromTheServer)
{
    const struct
    {
        ValueKind kind;
        QVariant saved;
        QByteArray read;
    } cases[] = {
        {ValueKind::Date, QDate(1945, 5, 9), "1945-05-09"},
        {ValueKind::DateTime, QDateTime(QDate(1945, 5, 9), QTime(22, 43, 0)), "1945-05-09 22:43:00"},
        {ValueKind::Time, QTime(22, 43, 0), "22:43:00"},
        {ValueKind::Integer, 1945, "1945"},
        {ValueKind::Text, QStringLiteral("Ёлка в Доме пионеров "), "\xB8\xEB\xEA\xE0 \xE2 \xE4\xEE\xEC\xE5 \xEF\xE8\xEE\xED\xE5\xF0\xEE\xE2"},
    };
    for (const auto &c : cases) {
        SortColumn column(c.kind, false, 2);
        column.set(0, c.saved);
        column.set(1, c.read.constData(), size_t(c.read.size()));
        EXPECT_EQ(column.compare(0, 1), 0) << c.read.toStdString();
    }
}
