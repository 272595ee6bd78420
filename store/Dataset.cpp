/*
 * Holds the rows of one SQL statement read through a Connection, packed in m_fetched, and shows
 * them through m_view, which maps each visible position to a physical row index. Rows saved here
 * are kept in m_saved and take priority over fetched cells. Columns the list did not fetch are
 * read on demand by key into m_readRows. A whole list may be held so that conditions with a
 * predicate are answered in memory. A local filter and order are applied when rebuildView builds
 * m_view. Edits go through m_buffer: edit or append, then post or cancel, which checkBrowseMode
 * calls on detail sets first before any move of the current row.
 */
#include "store/Dataset.h"

#include "store/ClientApi.h"
#include "store/Collation.h"
#include "store/Cp1251.h"
#include "store/Error.h"
#include "store/MysqlValue.h"
#include "store/RowOrder.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <charconv>
#include <climits>
#include <numeric>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace store {

using detail::ValueKind;

namespace {

// Thrown by requireWritable when the set is marked read-only or has no update table.
const QString kReadOnly = QStringLiteral("Cannot modify a read-only dataset");

// A null of the column's kind, made by toVariant from a null cell, so it compares by the same type
// as the column's non-null values.
QVariant typedNull(ValueKind kind) { return detail::toVariant(kind, nullptr, 0); }

// A statement that must yield rows, sent.
Result queryRows(Connection &connection, const QString &text)
{
    // A statement that gives no result set (a null handle) is an error carrying code 0 and the
    // statement text.
    Result result = connection.query(text);
    if (!result.handle())
        throw DbError(QStringLiteral("Запрос не вернул строк"), 0, text);
    return result;
}

// An integer cell as the text protocol gives it; 0 for NULL.
qint64 integerOf(const char *data, size_t length)
{
    // from_chars leaves v untouched when it cannot parse, so an empty or non-numeric cell also
    // gives 0, the same as NULL.
    qint64 v = 0;
    if (data)
        std::from_chars(data, data + length, v);
    return v;
}

// Which row holds each key, for rows that come back from the server in an order of its own: a
// table indexed by key when the keys are dense (generated ids mostly are), else the keys sorted.
class RowsByKey
{
public:
    // Dense when the span of keys is under four per row plus 64: 40 rows with keys 100..150 span
    // 50 < 224, giving a 51-slot table. Keys 1 and 1000000 for 2 rows span 999999 ≥ 72, so they
    // are sorted instead.
    explicit RowsByKey(std::vector<std::pair<qint64, int>> rows)
    {
        if (rows.empty())
            return;
        // Pairs compare by key first, so least and most hold the smallest and largest keys.
        const auto [least, most] = std::minmax_element(rows.begin(), rows.end());
        m_low = least->first;
        if (quint64(most->first - m_low) < 4 * quint64(rows.size()) + 64) {
            m_dense.assign(size_t(most->first - m_low) + 1, -1);
            for (const auto &[key, physical] : rows) {
                int &slot = m_dense[size_t(key - m_low)];
                // Clearing the table and falling through to the sorted path keeps every physical
                // row of a repeated key, since the sorted entries allow duplicates.
                if (slot != -1) { // a key twice: not a table's key after all
                    m_dense.clear();
                    break;
                }
                slot = physical;
            }
        }
        if (m_dense.empty()) {
            // The dense loop only read rows, so the whole list is still here to move.
            m_sorted = std::move(rows);
            std::sort(m_sorted.begin(), m_sorted.end());
            // One taken flag per sorted entry, matched by position.
            m_taken.assign(m_sorted.size(), 0);
        }
    }

    // Calls f(physical) for the rows of this key not taken yet, and marks them taken.
    template<class F>
    void take(qint64 key, F f)
    {
        if (!m_dense.empty()) {
            if (key < m_low || quint64(key - m_low) >= m_dense.size())
                return;
            int &slot = m_dense[size_t(key - m_low)];
            if (slot >= 0) {
                f(slot);
                // Physical 0 becomes -2 and physical 5 becomes -7: negative, so a second take of
                // this key and notTaken both skip it.
                slot = -2 - slot; // taken, and still known
            }
            return;
        }
        // Asking for keys 3, 4, 5 in order finds each at m_next with no binary search; any other
        // key falls back to lower_bound.
        size_t at = m_next; // the server mostly yields rows in key order
        if (at >= m_sorted.size() || m_sorted[at].first != key)
            at = size_t(std::lower_bound(m_sorted.begin(), m_sorted.end(), std::pair<qint64, int>(key, INT_MIN))
                        - m_sorted.begin());
        // Every physical row that shares the key is passed once; entries are marked taken either
        // way, so a row the server repeats is given only the first time.
        for (; at < m_sorted.size() && m_sorted[at].first == key; ++at) {
            if (!m_taken[at])
                f(m_sorted[at].second);
            m_taken[at] = 1;
        }
        m_next = at;
    }

    // In key order.
    std::vector<std::pair<qint64, int>> notTaken() const
    {
        // Only one of the two stores is ever filled, and each walks in key order: the dense one by
        // slot, the sorted one as sorted.
        std::vector<std::pair<qint64, int>> rows;
        for (size_t i = 0; i < m_dense.size(); ++i)
            if (m_dense[i] >= 0)
                rows.emplace_back(m_low + qint64(i), m_dense[i]);
        for (size_t i = 0; i < m_sorted.size(); ++i)
            if (!m_taken[i])
                rows.push_back(m_sorted[i]);
        return rows;
    }

private:
    qint64 m_low = 0;
    // Indexed by key minus m_low; -1 means no row has that key.
    std::vector<int> m_dense; // physical row by key - m_low; -1 none, <= -2 taken
    // Used only when the dense table is empty; m_taken and m_next belong to this path.
    std::vector<std::pair<qint64, int>> m_sorted;
    std::vector<char> m_taken;
    size_t m_next = 0;
};

// Rows whose columns not kept are read together: the rows around the one asked for, as a grid
// shows them or a report walks them.
constexpr int kReadBlock = 64;
// How many such rows stay read: a few screens of the grid, the current row's neighbours.
constexpr size_t kReadRowsKept = 2048;
// A list of a few blocks has its rows read whole at once, by its own condition in no order (rows
// are matched by key): one statement where the grid would send one for each block. A list of
// one block is read by key, which costs the server less than the condition once more.
constexpr int kShortList = 4 * kReadBlock;
// Keys per statement when one column of many rows is read.
constexpr size_t kColumnChunk = 20000;

} // namespace

namespace {

// Kind::Changed leaves the switch, so it and any value not listed get the message after it.
QString conflictMessage(RowConflict::Kind kind)
{
    switch (kind) {
    case RowConflict::Kind::Deleted:
        return QStringLiteral("Эта запись удалена на другом рабочем месте, поэтому ваши изменения не сохранены. "
                              "Отмените правку и обновите список (F5).");
    case RowConflict::Kind::Concurrent:
        return QStringLiteral("В тот же момент эта часть каталога изменена на другом рабочем месте, поэтому новая "
                              "запись и ваши изменения не сохранены. Они остались в окне: сохраните их ещё раз.");
    case RowConflict::Kind::Changed:
        break;
    }
    return QStringLiteral("Эта запись изменена на другом рабочем месте после того, как вы её открыли. Ваши "
                          "изменения не сохранены, чтобы не затереть чужие: отмените правку, обновите список "
                          "(F5) и внесите изменения ещё раз.");
}

} // namespace

RowConflict::RowConflict(Kind kind) : Error(conflictMessage(kind)), m_kind(kind) {}

// The object name is the dataset's name.
Dataset::Dataset(Connection &connection, const QString &name, QObject *parent)
    : QObject(parent), m_connection(connection), m_name(name)
{
    setObjectName(name);
}

// Unlinks itself from its master and clears the master pointer of each detail, so neither side
// keeps a pointer to this object.
Dataset::~Dataset()
{
    if (m_master)
        std::erase(m_master->m_details, this);
    for (Dataset *detail : m_details)
        detail->m_master = nullptr;
}

// ---------------------------------------------------------------- statement

void Dataset::setSql(const QString &sql) { m_sql = sql; }

// A second value under the same name replaces the first; statementOf puts the value into the text
// when it next builds a statement.
void Dataset::setParam(const QString &name, const QVariant &value) { m_params.insert(name, value); }

// An empty text is accepted and means no ORDER BY. "title DESC, `id`" matches; anything with other
// characters, such as a semicolon or a parenthesis, throws.
void Dataset::setSortField(const QString &columns)
{
    // Column names only: the text goes into ORDER BY as SQL.
    static const QRegularExpression valid(
        QStringLiteral(R"(^\s*(`?\w+`?(\s+(ASC|DESC))?\s*(,\s*`?\w+`?(\s+(ASC|DESC))?\s*)*)?$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    if (!valid.match(columns).hasMatch())
        throw Error(QStringLiteral("Недопустимый порядок сортировки: %1").arg(columns));
    m_sortField = columns.trimmed();
}

void Dataset::setFilterSQL(const QString &condition, ExpectedRows expected)
{
    // No predicate comes with this condition, so answersInMemory is false and the server selects
    // the rows.
    changeCondition(condition, {}, expected);
}

void Dataset::setFilterSQL(const QString &condition, RowPredicate matches)
{
    // The predicate lets a held whole list choose the rows in memory (chooseRows) instead of
    // sending the condition.
    changeCondition(condition, std::move(matches), ExpectedRows::Many);
}

// The expectation and predicate are replaced even when the text is unchanged; then nothing is read
// again.
void Dataset::changeCondition(const QString &condition, RowPredicate matches, ExpectedRows expected)
{
    const ExpectedRows previousExpected = std::exchange(m_expectedRows, expected);
    RowPredicate previousMatches = std::exchange(m_filterMatches, std::move(matches));
    if (condition == m_filterSql)
        return;
    const QString previous = std::exchange(m_filterSql, condition);
    // While closed the condition is only stored; open uses it.
    if (!isOpen())
        return;
    try {
        // The current row goes to the first row afterwards; the old position is not looked for.
        requery(false);
    } catch (...) {
        // a refused condition leaves the list as it was
        m_filterSql = previous;
        m_filterMatches = std::move(previousMatches);
        m_expectedRows = previousExpected;
        throw;
    }
}

// Turning it off drops the held whole list and anything put aside.
void Dataset::setKeepsWholeList(bool keeps)
{
    m_keepsWholeList = keeps;
    if (!keeps)
        forgetWholeList();
}

QString Dataset::statementText() const { return listStatement(true); }

// When not every column is kept, the key comes first, then the list columns without
// case-insensitive repeats: key id with list columns [title, ID] gives id, title.
QString Dataset::listStatement(bool withCondition) const
{
    if (keepsEveryColumn())
        return statementOf({}, true, withCondition);
    QStringList kept{m_keyColumn};
    for (const QString &column : m_listColumns)
        if (!kept.contains(column, Qt::CaseInsensitive))
            kept << column;
    return statementOf(kept, true, withCondition);
}

// Each named parameter is one character in parsed.sql, replaced from the last to the first so
// earlier positions stay valid while longer literals go in.
QString Dataset::statementOf(const QStringList &columns, bool ordered, bool withCondition) const
{
    // Named parameters become literals, escaped by the connection.
    const ParsedStatement parsed = parseNamedParameters(columns.isEmpty() ? m_sql : selecting(columns));
    QString text = parsed.sql;
    for (qsizetype i = parsed.positions.size() - 1; i >= 0; --i) {
        const QString &name = parsed.names[i];
        // A parameter the text names but setParam never gave throws before anything is sent.
        if (!m_params.contains(name))
            throw Error(QStringLiteral("Не задан параметр %1 запроса %2").arg(name, m_name));
        text.replace(parsed.positions[i], 1, cp1251::decode(m_connection.literal(m_params.value(name))));
    }

    QStringList conditions;
    // With a closed or empty master, or a NULL key, the detail condition is "1 = 0", so the detail
    // shows no rows instead of every row.
    if (m_master) {
        QVariant key;
        if (m_master->isOpen() && !m_master->isEmpty())
            key = m_master->value(m_masterColumn);
        conditions << (key.isNull() ? QStringLiteral("1 = 0")
                                    : Connection::quoteIdentifier(m_detailColumn) + QStringLiteral(" = ")
                                          + cp1251::decode(m_connection.literal(key)));
    }
    // Joined after the master's condition, the filter is bracketed so its own OR cannot bind with
    // the AND: detail = 5 AND (a OR b).
    if (withCondition && !m_filterSql.trimmed().isEmpty())
        conditions << (conditions.isEmpty() ? m_filterSql : QLatin1Char('(') + m_filterSql + QLatin1Char(')'));
    if (!conditions.isEmpty())
        text += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    if (ordered && !m_sortField.isEmpty())
        text += QStringLiteral(" ORDER BY ") + m_sortField;
    return text;
}

// The full column list is read again next time, since readColumns returns at once while it is
// filled.
void Dataset::setListColumns(const QStringList &columns)
{
    m_listColumns = columns;
    m_allColumns.clear();
}

// Only a statement that begins SELECT * FROM can be narrowed: the star is replaced by the given
// names, each quoted by quoteIdentifier, and all text after FROM is kept.
QString Dataset::selecting(const QStringList &columns) const
{
    static const QRegularExpression selectAll(QStringLiteral(R"(^\s*SELECT\s+\*\s+FROM\s)"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = selectAll.match(m_sql);
    if (!match.hasMatch())
        throw Error(QStringLiteral("%1: список читает только столбцы запроса вида SELECT * FROM").arg(m_name));
    QStringList quoted;
    for (const QString &column : columns)
        quoted << Connection::quoteIdentifier(column);
    return QStringLiteral("SELECT ") + quoted.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
           + m_sql.mid(match.capturedEnd());
}

// With keyGenerated set, insertCurrent takes the key from lastInsertId when the buffer left it
// null.
void Dataset::setUpdateTable(const QString &table, const QString &keyColumn, bool keyGenerated)
{
    m_table = table;
    m_keyColumn = keyColumn;
    m_keyGenerated = keyGenerated;
}

// ---------------------------------------------------------------- local filter and order

void Dataset::setLocalFilter(RowPredicate predicate)
{
    m_localFilter = std::move(predicate);
    // Only rebuilt when filtering is on. checkBrowseMode first saves or cancels a pending edit,
    // since rebuilding moves rows; moveTo is forced and comes after the reset notice ends, so
    // listeners hear of row 0 even when it was already current.
    if (isOpen() && m_filtered) {
        checkBrowseMode();
        {
            const ResetNotice notice(*this);
            rebuildView();
        }
        moveTo(0, true);
    }
}

void Dataset::setFiltered(bool filtered)
{
    if (filtered == m_filtered)
        return;
    m_filtered = filtered;
    if (isOpen()) {
        checkBrowseMode();
        {
            const ResetNotice notice(*this);
            rebuildView();
        }
        moveTo(0, true);
    }
}

// While open, each column is checked first (fieldIndex throws), so a bad name leaves the order
// unchanged.
void Dataset::setLocalOrder(const QList<SortSpec> &order)
{
    for (const SortSpec &key : order)
        if (isOpen())
            fieldIndex(key.column);
    if (order == m_localOrder)
        return;
    m_localOrder = order;
    if (!isOpen())
        return;
    checkBrowseMode();
    // The current row is followed by its physical index and found again in the new order.
    const int physical = m_current >= 0 ? m_view[size_t(m_current)] : -1;
    tell(&Dataset::rowsAboutToBeReordered);
    // Told whatever happens, so that no view is left waiting for it.
    const auto told = qScopeGuard([this] { tell(&Dataset::rowsReordered); });
    if (isReversalOfSortedView(order))
        reverseSortedView();
    else
        rebuildView();
    const auto it = std::find(m_view.begin(), m_view.end(), physical);
    // If the current row is no longer shown, the first row becomes current, or -1 when none is.
    m_current = it == m_view.end() ? (m_view.empty() ? -1 : 0) : int(it - m_view.begin());
}

bool Dataset::isReversalOfSortedView(const QList<SortSpec> &order) const
{
    // The tie flags must be current for this view (edits clear them), the columns the same in the
    // same order, and every direction flipped: (title ASC) to (title DESC) qualifies; (title DESC,
    // id ASC) from (title ASC, id ASC) does not.
    if (m_tiedWithPrevious.size() != m_view.size() || m_view.empty() || order.size() != m_sortedBy.size())
        return false;
    for (qsizetype i = 0; i < order.size(); ++i)
        if (order[i].column.compare(m_sortedBy[i].column, Qt::CaseInsensitive) != 0
            || order[i].descending == m_sortedBy[i].descending)
            return false;
    return true;
}

void Dataset::reverseSortedView()
{
    // Every key turned over: the runs of equal rows change places, each keeping its own order,
    // exactly as a stable sort the other way would leave them, without reading a key again.
    std::vector<int> view;
    std::vector<bool> tied;
    view.reserve(m_view.size());
    tied.reserve(m_view.size());
    // View [a,b,c,d] with tied [0,1,0,0] has runs [a,b], [c], [d]; taken from the end this gives
    // [d,c,a,b] with tied [0,0,0,1].
    for (size_t end = m_view.size(); end > 0;) {
        size_t start = end - 1;
        while (start > 0 && m_tiedWithPrevious[start])
            --start;
        for (size_t i = start; i < end; ++i) {
            view.push_back(m_view[i]);
            tied.push_back(i > start);
        }
        end = start;
    }
    m_view = std::move(view);
    m_tiedWithPrevious = std::move(tied);
    m_sortedBy = m_localOrder;
}

std::vector<int> Dataset::visiblePositions() const
{
    // Indexed by physical row; -1 for a row not shown, whether deleted or filtered out.
    std::vector<int> positions(size_t(m_rowCount), -1);
    for (size_t i = 0; i < m_view.size(); ++i)
        positions[size_t(m_view[i])] = int(i);
    return positions;
}

void Dataset::rebuildView()
{
    m_tiedWithPrevious.clear();
    m_view.clear();
    // Rows saved here since the whole list was ordered are placed first, so the walk below sees
    // them in order.
    if (m_holdsWholeList)
        placeSavedRows();
    // Deleted rows are skipped, and rows the local filter rejects while filtering is on.
    const auto take = [this](int i) {
        if (m_deleted[size_t(i)])
            return;
        if (m_filtered && m_localFilter && !m_localFilter(RowRef(*this, i)))
            return;
        m_view.push_back(i);
    };
    // The rows come from the in-memory condition, else the whole list in its order, else the
    // fetched rows in the server's order.
    if (m_chosen) {
        m_view.reserve(m_chosen->size());
        for (int i : *m_chosen)
            take(i);
    } else if (m_holdsWholeList) {
        m_view.reserve(m_wholeRows.size());
        for (int i : m_wholeRows)
            take(i);
    } else {
        m_view.reserve(size_t(m_rowCount));
        for (int i = 0; i < m_rowCount; ++i)
            take(i);
    }
    if (m_localOrder.isEmpty() || m_view.size() < 2)
        return;
    if (const detail::KeptOrder *kept = keptOrder()) {
        // The whole list's order, made once, walked for the rows shown: a stable sort of a part
        // of the list is that part in the whole list's sorted order.
        std::vector<char> shown(size_t(m_rowCount), 0);
        for (int physical : m_view)
            shown[size_t(physical)] = 1;
        std::vector<int> view;
        std::vector<bool> tied;
        view.reserve(m_view.size());
        tied.reserve(m_view.size());
        // A shown row is tied to the previous shown row only if every kept row between them is
        // tied too. Kept tied [0,0,1] with a and c shown: b resets the run, so c is not tied to a.
        bool sameSincePrevious = false;
        for (size_t i = 0; i < kept->rows.size(); ++i) {
            sameSincePrevious = sameSincePrevious && kept->tied[i];
            const int physical = kept->rows[i];
            // Rows appended after the order was made may lie past the range of m_rowCount known
            // then; the guard keeps the index in range.
            if (physical < m_rowCount && shown[size_t(physical)]) {
                tied.push_back(!view.empty() && sameSincePrevious);
                view.push_back(physical);
                sameSincePrevious = true;
            }
        }
        // A different count means a shown row was not in the kept order, so the view is sorted
        // afresh.
        if (view.size() == m_view.size()) {
            m_view = std::move(view);
            m_tiedWithPrevious = std::move(tied);
            m_sortedBy = m_localOrder;
            return;
        }
        // a row added here since the order was made: sorted as any list
    }
    m_tiedWithPrevious = sortRows(m_view);
    m_sortedBy = m_localOrder;
}

// Only for a held whole list. Orders are cached by m_localOrder and built without the rows deleted
// then; the oldest of three is dropped. The pointer is into m_keptOrders, so it is used before the
// next call changes the list.
const detail::KeptOrder *Dataset::keptOrder()
{
    if (!m_holdsWholeList)
        return nullptr;
    for (const detail::KeptOrder &kept : m_keptOrders)
        if (kept.order == m_localOrder)
            return &kept;
    detail::KeptOrder kept;
    kept.order = m_localOrder;
    kept.rows.reserve(m_wholeRows.size());
    for (int i : m_wholeRows)
        if (!m_deleted[size_t(i)])
            kept.rows.push_back(i);
    kept.tied = sortRows(kept.rows);
    // A few orders (a title each way, another title) are reused; each costs 4 bytes a row.
    constexpr size_t kOrdersKept = 3;
    if (m_keptOrders.size() >= kOrdersKept)
        m_keptOrders.erase(m_keptOrders.begin());
    m_keptOrders.push_back(std::move(kept));
    return &m_keptOrders.back();
}

// Each sort column gets one value per row, indexed by physical row: from m_saved, else the packed
// cell, else read for all missing rows together by readColumnOf.
std::vector<bool> Dataset::sortRows(std::vector<int> &rows) const
{
    // Keys are made once per row and column; the sort then compares plain values.
    std::vector<detail::SortColumn> columns;
    for (const SortSpec &key : m_localOrder) {
        const int c = fieldIndex(key.column);
        detail::SortColumn &column = columns.emplace_back(m_columns[size_t(c)].kind, key.descending, size_t(m_rowCount));
        std::vector<int> notKept;
        for (int physical : rows) {
            if (const auto saved = m_saved.find(physical); saved != m_saved.end()) {
                column.set(size_t(physical), saved->second[size_t(c)]);
            } else if (m_kept[size_t(c)] >= 0) {
                const PackedRows::Cell cell = m_fetched.cell(size_t(physical), unsigned(m_kept[size_t(c)]));
                column.set(size_t(physical), cell.data, cell.length);
            } else {
                notKept.push_back(physical);
            }
        }
        if (!notKept.empty())
            readColumnOf(std::move(notKept), c, [&column](int physical, const PackedRows::Cell &cell) {
                column.set(size_t(physical), cell.data, cell.length);
            });
    }
    // Which rows equal the one before: a click on the same title again only turns the order over.
    return detail::sortRows(rows, columns);
}

// ---------------------------------------------------------------- master-detail

void Dataset::setMaster(Dataset *master, const QString &masterColumn, const QString &detailColumn)
{
    if (m_master) {
        disconnect(m_master, nullptr, this, nullptr);
        std::erase(m_master->m_details, this);
    }
    m_master = master;
    m_masterColumn = masterColumn;
    m_detailColumn = detailColumn;
    if (m_master) {
        connect(m_master, &Dataset::currentChanged, this, &Dataset::masterScrolled);
        m_master->m_details.push_back(this);
    }
}

// Only exceptions derived from std::exception close the set; others pass on.
void Dataset::masterScrolled()
{
    if (!isOpen())
        return;
    try {
        requery(false);
    } catch (const std::exception &) {
        // Never another document's rows: a set that cannot follow its master is closed.
        close();
    }
}

// ---------------------------------------------------------------- lifecycle

std::vector<Dataset::Column> Dataset::columnsOf(const ClientApi &api, MYSQL_RES *res)
{
    std::vector<Column> columns;
    const unsigned fieldCount = api.mysql_num_fields(res);
    const MYSQL_FIELD *fields = api.mysql_fetch_fields(res);
    for (unsigned i = 0; i < fieldCount; ++i)
        columns.push_back({QString::fromLatin1(fields[i].name), detail::kindOf(fields[i])});
    return columns;
}

// LIMIT 0 gives the column descriptions without any rows; the result stays cached until
// setListColumns clears it.
void Dataset::readColumns()
{
    // Every column of the statement, for a list that fetches only some of them.
    if (!m_allColumns.empty())
        return;
    const Result result = queryRows(m_connection, m_sql + QStringLiteral(" LIMIT 0"));
    m_allColumns = columnsOf(result.api(), result.handle());
}

// The rows are walked twice: first their packed sizes are summed, then after seeking back to the
// first row they are copied into storage reserved at that size.
Dataset::FetchedRows Dataset::fetchRows(const QString &statement) const
{
    FetchedRows fetched;
    const Result result = queryRows(m_connection, statement);
    MYSQL_RES *res = result.handle();
    const ClientApi &api = result.api();
    fetched.columns = columnsOf(api, res);
    const auto fieldCount = unsigned(fetched.columns.size());
    // The packed copy is made at its final size: grown by doubling, it would hold up to twice
    // its room, and copy itself, while the C API's copy of every row is still here.
    size_t bytes = 0;
    while (MYSQL_ROW raw = api.mysql_fetch_row(res))
        bytes += PackedRows::rowBytes(raw, api.mysql_fetch_lengths(res), fieldCount);
    api.mysql_data_seek(res, 0);
    fetched.rows.reserve(size_t(api.mysql_num_rows(res)), bytes);
    while (MYSQL_ROW raw = api.mysql_fetch_row(res))
        fetched.rows.addRow(raw, api.mysql_fetch_lengths(res), fieldCount);
    return fetched;
}

// With a Few expectation, every column is read, limited to kFewRows + 1 rows. If more than
// kFewRows come back, the rows read become the head and the list is read again as usual.
void Dataset::fetch(bool withCondition)
{
    std::optional<FetchedRows> fetched;
    // The whole rows of the list's first rows, when more rows follow them.
    std::optional<FetchedRows> head;
    if (!keepsEveryColumn()) {
        readColumns();
        // A condition expected to select few rows: their whole rows in the one statement, which
        // a list of the usual columns would need next for the rows it shows. More than few
        // are read again as usual, and the whole rows already read are kept as read on demand:
        // the first rows, which the grid shows and the current row is.
        if (withCondition && m_expectedRows == ExpectedRows::Few) {
            fetched = fetchRows(statementOf({}, true) + QStringLiteral(" LIMIT %1").arg(kFewRows + 1));
            if (fetched->rows.rowCount() > size_t(kFewRows))
                head = std::exchange(fetched, std::nullopt);
        }
    }
    if (!fetched)
        fetched = fetchRows(listStatement(withCondition));
    PackedRows &rows = fetched->rows;
    const std::vector<Column> &fetchedColumns = fetched->columns;
    rows.shrink();

    // kept[c] is the position of the fetched column with column c's name, or -1 when it was not
    // fetched; a fetched column is matched to the first such column.
    std::vector<Column> columns = keepsEveryColumn() ? fetchedColumns : m_allColumns;
    std::vector<int> kept(columns.size(), -1);
    for (size_t f = 0; f < fetchedColumns.size(); ++f)
        for (size_t c = 0; c < columns.size(); ++c)
            if (columns[c].name.compare(fetchedColumns[f].name, Qt::CaseInsensitive) == 0 && kept[c] < 0) {
                kept[c] = int(f);
                break;
            }
    // Rows read on demand are matched by an integer key, so a narrowed list needs one.
    if (!keepsEveryColumn()) {
        const auto key = std::find_if(columns.begin(), columns.end(), [this](const Column &c) {
            return c.name.compare(m_keyColumn, Qt::CaseInsensitive) == 0;
        });
        if (key == columns.end() || key->kind != ValueKind::Integer)
            throw Error(QStringLiteral("%1: список без целочисленного ключа %2").arg(m_name, m_keyColumn));
    }

    m_columns = std::move(columns);
    m_kept = std::move(kept);
    m_fetched = std::move(rows);
    m_rowCount = int(m_fetched.rowCount());
    m_deleted.assign(size_t(m_rowCount), 0);
    m_saved.clear();
    m_readRows.clear();
    m_readOrder.clear();
    m_integerColumns.clear();
    // The head is kept only when it was read with every column; its rows go into m_readRows,
    // matched by key.
    if (head && head->columns.size() == m_columns.size())
        keepReadRows(head->rows);
#ifdef __GLIBC__
    // The C API's copy of a long list is gone: its pages go back to the system at once, so a
    // re-read list does not leave the process holding both.
    if (m_rowCount > 10000)
        malloc_trim(0);
#endif
}

// A held whole list can answer only with no master, and no condition or one given with a
// predicate.
bool Dataset::answersInMemory() const
{
    return m_keepsWholeList && !m_master && (m_filterSql.trimmed().isEmpty() || m_filterMatches);
}

void Dataset::loadRows(bool reread)
{
    if (reread)
        forgetWholeList();
    // The server selects the rows. A held whole list, with rows saved and deleted here, is put
    // aside before the fetch and restored if the fetch throws.
    if (!answersInMemory()) {
        // The whole list waits aside, with what was saved and deleted here, for the condition
        // to be lifted; a condition refused leaves it where it was.
        std::optional<PutAside> aside;
        if (m_holdsWholeList)
            placeSavedRows();
        if (m_holdsWholeList)
            aside = PutAside{std::move(m_fetched), m_wholeOrder, std::move(m_wholeRows), std::move(m_deleted),
                             std::move(m_saved), m_rowCount, m_kept};
        try {
            fetch();
        } catch (...) {
            if (aside)
                takeBack(std::move(*aside));
            throw;
        }
        if (aside)
            m_putAside = std::move(aside);
        m_holdsWholeList = false;
        m_chosen.reset();
        return;
    }
    // A held list reused as it is if sorted by the current order; else one put aside with that
    // order is taken back; else the whole list is fetched without the condition.
    if (!m_holdsWholeList || m_wholeOrder != m_sortField) {
        if (m_putAside && m_putAside->order == m_sortField) {
            takeBack(std::move(*m_putAside));
            m_putAside.reset();
            m_readRows.clear();
            m_readOrder.clear();
        } else {
            m_putAside.reset();
            m_keptOrders.clear();
            // The server sorts rows as long as the list's (a title of up to a thousand
            // characters) by their positions and then reads each row again, unless it may keep
            // such rows whole while sorting: for a long list, several times slower.
            m_connection.execute(QStringLiteral("SET SESSION max_length_for_sort_data = 8192"));
            fetch(false);
            // Fetched in the server's ORDER BY, so the whole order is just 0..n-1.
            m_wholeRows.resize(size_t(m_rowCount));
            std::iota(m_wholeRows.begin(), m_wholeRows.end(), 0);
        }
        m_holdsWholeList = true;
        m_wholeOrder = m_sortField;
    }
    chooseRows();
}

// Parsed integer columns are indexed by the old m_fetched's rows, so they are dropped.
void Dataset::takeBack(PutAside &&aside)
{
    m_fetched = std::move(aside.rows);
    m_wholeRows = std::move(aside.wholeRows);
    m_deleted = std::move(aside.deleted);
    m_saved = std::move(aside.saved);
    m_rowCount = aside.rowCount;
    m_kept = std::move(aside.kept);
    m_integerColumns.clear();
    m_holdsWholeList = true;
    m_wholeOrder = aside.order;
}

// Without a predicate every whole row is shown; with one, the non-deleted whole rows it accepts,
// in the whole order.
void Dataset::chooseRows()
{
    placeSavedRows();
    if (m_filterSql.trimmed().isEmpty() || !m_filterMatches) {
        m_chosen.reset();
        return;
    }
    std::vector<int> rows;
    for (int i : m_wholeRows)
        if (!m_deleted[size_t(i)] && m_filterMatches(RowRef(*this, i)))
            rows.push_back(i);
    m_chosen = std::move(rows);
}

void Dataset::forgetWholeList()
{
    m_putAside.reset();
    m_keptOrders.clear();
    m_holdsWholeList = false;
    m_wholeRows = {};
    m_unplaced.clear();
}

// The state becomes Browse only after rows are loaded, so a throw from loadRows leaves the set
// closed. currentChanged is told after the reset ends.
void Dataset::open()
{
    if (isOpen())
        return;
    {
        const ResetNotice notice(*this);
        loadRows(false);
        rebuildView();
        m_current = m_view.empty() ? -1 : 0;
        setState(DatasetState::Browse);
    }
    notifyScrolled();
}

void Dataset::close()
{
    if (!isOpen())
        return;
    {
        const ResetNotice notice(*this);
        m_buffer.clear();
        m_asRead.clear();
        m_unconfirmed.reset();
        m_modified = false;
        m_fetched.clear();
        m_rowCount = 0;
        m_deleted.clear();
        m_saved.clear();
        m_readRows.clear();
        m_readOrder.clear();
        m_integerColumns.clear();
        m_view.clear();
        m_tiedWithPrevious.clear();
        forgetWholeList();
        m_chosen.reset();
        m_columns.clear();
        m_kept.clear();
        m_current = -1;
        setState(DatasetState::Inactive);
    }
    tell(&Dataset::currentChanged);
}

// reread forgets the whole list, so the rows come from the server again; the current row is kept
// by key.
void Dataset::refresh()
{
    requireOpen();
    requery(true, true);
}

// The key is taken before the reload. Afterwards the first visible row with an equal key becomes
// current, else row 0, else -1.
void Dataset::requery(bool keepPosition, bool reread)
{
    checkBrowseMode();
    QVariant key;
    const int keyColumn = m_keyColumn.isEmpty() ? -1 : columnIndex(m_keyColumn);
    if (keepPosition && keyColumn >= 0 && m_current >= 0)
        key = value(keyColumn);
    {
        const ResetNotice notice(*this);
        loadRows(reread);
        rebuildView();
        m_current = m_view.empty() ? -1 : 0;
        if (!key.isNull()) {
            for (size_t i = 0; i < m_view.size(); ++i)
                if (rowValue(m_view[i], keyColumn) == key) {
                    m_current = int(i);
                    break;
                }
        }
    }
    notifyScrolled();
}

// stateChanged is told only when the state actually changes.
void Dataset::setState(DatasetState state)
{
    if (state == m_state)
        return;
    m_state = state;
    tell(&Dataset::stateChanged);
}

// ---------------------------------------------------------------- navigation

void Dataset::setRecNo(int row)
{
    requireOpen();
    moveTo(row, false);
}

// With 5 rows, 9 becomes 4 and -3 becomes 0; an empty list gives -1. A pending edit is saved or
// cancelled before the row changes.
void Dataset::moveTo(int row, bool force)
{
    const int count = recordCount();
    row = count == 0 ? -1 : std::clamp(row, 0, count - 1);
    if (row == m_current && !force)
        return;
    checkBrowseMode();
    m_current = row;
    notifyScrolled();
}

void Dataset::notifyScrolled()
{
    tell(&Dataset::currentChanged);
    if (afterScroll)
        guardedNotice([this] { afterScroll(); });
}

// The value is converted to the column's kind first, so "12" finds an integer 12. The first match
// in visible order becomes current.
bool Dataset::locate(const QString &column, const QVariant &value)
{
    requireOpen();
    const int c = fieldIndex(column);
    const QVariant wanted = converted(c, value);
    for (size_t i = 0; i < m_view.size(); ++i) {
        if (rowValue(m_view[i], c, int(i)) == wanted) {
            moveTo(int(i), false);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- values

QString Dataset::columnName(int column) const { return m_columns.at(size_t(column)).name; }

// Case-insensitive, -1 when absent; fieldIndex throws instead.
int Dataset::columnIndex(const QString &name) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int Dataset::fieldIndex(const QString &name) const
{
    const int index = columnIndex(name);
    if (index < 0)
        throw Error(QStringLiteral("%1: поле '%2' не найдено").arg(m_name, name));
    return index;
}

// Only for a column the list fetched (m_kept >= 0).
QVariant Dataset::fetchedValue(int physical, int column) const
{
    const PackedRows::Cell cell = m_fetched.cell(size_t(physical), unsigned(m_kept[size_t(column)]));
    return detail::toVariant(m_columns[size_t(column)].kind, cell.data, cell.length);
}

qint64 Dataset::fetchedKey(int physical, int keyColumn) const
{
    const PackedRows::Cell cell = m_fetched.cell(size_t(physical), unsigned(m_kept[size_t(keyColumn)]));
    return integerOf(cell.data, cell.length);
}

// A saved value wins, then a fetched cell, then the row read on demand.
QVariant Dataset::rowValue(int physical, int column, int visibleRow) const
{
    if (!m_saved.empty())
        if (const auto saved = m_saved.find(physical); saved != m_saved.end())
            return saved->second[size_t(column)];
    if (m_kept[size_t(column)] >= 0)
        return fetchedValue(physical, column);
    const std::vector<char> &read = readRow(physical, visibleRow);
    const ValueKind kind = m_columns[size_t(column)].kind;
    if (read.empty()) // gone from the table: what the list read, and nothing else
        return typedNull(kind);
    const PackedRows::Cell cell = PackedRows::cellOf(read.data(), unsigned(column));
    return detail::toVariant(kind, cell.data, cell.length);
}

// An uncached row is read together with others: want keeps only fetched, undeleted, unsaved rows
// not read yet.
const std::vector<char> &Dataset::readRow(int physical, int visibleRow) const
{
    if (const auto read = m_readRows.find(physical); read != m_readRows.end())
        return read->second;
    std::vector<int> wanted;
    const auto want = [&](int p) {
        if (p < int(m_fetched.rowCount()) && !m_deleted[size_t(p)] && !m_saved.contains(p) && !m_readRows.contains(p))
            wanted.push_back(p);
    };
    // A short list: every row at once (not a detail list, whose condition follows its master's
    // current row, which may have moved since the list was read). One block is read by key below.
    if (m_rowCount > kReadBlock && m_rowCount <= kShortList && !m_master) {
        for (int p = 0; p < m_rowCount; ++p)
            want(p);
        readRows(wanted, statementOf({}, false), false);
        if (const auto read = m_readRows.find(physical); read != m_readRows.end())
            return read->second;
        wanted.clear(); // changed elsewhere to fall outside the condition: read by its key below
    }
    // The block of rows around it: by visible position when known, else by row index.
    if (visibleRow >= 0 && visibleRow < recordCount() && m_view[size_t(visibleRow)] == physical) {
        const int first = visibleRow / kReadBlock * kReadBlock;
        for (int r = first; r < std::min(first + kReadBlock, recordCount()); ++r)
            want(m_view[size_t(r)]);
    } else {
        const int first = physical / kReadBlock * kReadBlock;
        for (int p = first; p < first + kReadBlock; ++p)
            want(p);
    }
    // The row asked for is read even when want left it out.
    if (std::find(wanted.begin(), wanted.end(), physical) == wanted.end())
        wanted.push_back(physical);
    const int keyColumn = fieldIndex(m_keyColumn);
    QStringList keys;
    for (int p : wanted)
        keys << QString::number(fetchedKey(p, keyColumn));
    readRows(wanted, m_sql + QStringLiteral(" WHERE ") + Connection::quoteIdentifier(m_keyColumn)
                         + QStringLiteral(" IN (") + keys.join(QLatin1Char(',')) + QLatin1Char(')'),
             true);
    // Read by key, every wanted row has an entry, empty when the server no longer has it.
    return m_readRows.at(physical);
}

// Read by key, each asked-for row starts empty, so one the server does not return stays empty and
// counts as gone.
void Dataset::readRows(const std::vector<int> &physicals, const QString &text, bool byKey) const
{
    const int keyColumn = fieldIndex(m_keyColumn);
    RowsByKey rows(keysOf(physicals));
    // Read by key, a row the statement does not yield is gone from the table.
    std::unordered_map<int, std::vector<char>> read;
    if (byKey)
        for (int p : physicals)
            read[p];
    const Result result = queryRows(m_connection, text);
    MYSQL_RES *res = result.handle();
    const ClientApi &api = result.api();
    const unsigned fieldCount = api.mysql_num_fields(res);
    // The read cells are indexed by the positions of m_columns, so a different column count cannot
    // be used.
    if (fieldCount != m_columns.size())
        throw Error(QStringLiteral("%1: столбцы таблицы изменились, обновите список").arg(m_name));
    while (MYSQL_ROW raw = api.mysql_fetch_row(res)) {
        const unsigned long *lengths = api.mysql_fetch_lengths(res);
        // A key repeated by the server fills its rows only the first time, since take marks them.
        rows.take(integerOf(raw[keyColumn], lengths[keyColumn]), [&](int physical) {
            std::vector<char> &cells = read[physical];
            cells.clear();
            PackedRows::appendCells(cells, raw, lengths, fieldCount);
        });
    }
    // A row read again is queued again. Eviction pops the queue until the map is small enough;
    // erasing a row already gone does nothing.
    for (auto &[p, cells] : read) {
        m_readRows[p] = std::move(cells);
        m_readOrder.push_back(p);
    }
    while (m_readRows.size() > kReadRowsKept) {
        m_readRows.erase(m_readOrder.front());
        m_readOrder.pop_front();
    }
}

std::vector<std::pair<qint64, int>> Dataset::keysOf(const std::vector<int> &physicals) const
{
    const int keyColumn = fieldIndex(m_keyColumn);
    std::vector<std::pair<qint64, int>> keys;
    keys.reserve(physicals.size());
    for (int p : physicals)
        keys.emplace_back(fetchedKey(p, keyColumn), p);
    return keys;
}

// Whole rows of the head are matched to the fetched rows by key and kept as if read on demand.
void Dataset::keepReadRows(const PackedRows &whole) const
{
    const int keyColumn = fieldIndex(m_keyColumn);
    std::vector<int> fetched(m_fetched.rowCount());
    std::iota(fetched.begin(), fetched.end(), 0);
    RowsByKey rows(keysOf(fetched));
    for (size_t r = 0; r < whole.rowCount(); ++r) {
        const PackedRows::Cell key = whole.cell(r, unsigned(keyColumn));
        rows.take(integerOf(key.data, key.length), [&](int physical) {
            m_readRows[physical] = whole.rowCells(r);
            m_readOrder.push_back(physical);
        });
    }
}

// Only the key and the one column are selected; a server row with a NULL key is skipped, and a
// NULL cell is passed with length 0.
void Dataset::readColumnOf(std::vector<int> physicals, int column,
                           const std::function<void(int, const PackedRows::Cell &)> &take) const
{
    RowsByKey rows(keysOf(physicals));
    const QStringList selected{m_keyColumn, m_columns[size_t(column)].name};
    const auto takeAll = [&](const QString &text) {
        const Result result = queryRows(m_connection, text);
        MYSQL_RES *res = result.handle();
        const ClientApi &api = result.api();
        while (MYSQL_ROW raw = api.mysql_fetch_row(res)) {
            const unsigned long *lengths = api.mysql_fetch_lengths(res);
            if (raw[0])
                rows.take(integerOf(raw[0], lengths[0]), [&](int physical) {
                    take(physical, PackedRows::Cell{raw[1], raw[1] ? size_t(lengths[1]) : 0});
                });
        }
    };

    // Most of a list's rows: its own condition once, where the server walks the rows as it did
    // for the list, instead of looking each one up by key. Rows it no longer yields (changed
    // elsewhere meanwhile) are read by key below.
    if (!m_master && 2 * physicals.size() >= size_t(m_rowCount))
        takeAll(statementOf(selected, false));
    // notTaken is in key order, so each chunk's first and last keys are its lowest and highest.
    const std::vector<std::pair<qint64, int>> missing = rows.notTaken();
    const QString select = selecting(selected) + QStringLiteral(" WHERE ");
    const QString key = Connection::quoteIdentifier(m_keyColumn);
    for (size_t from = 0; from < missing.size(); from += kColumnChunk) {
        const size_t to = std::min(missing.size(), from + kColumnChunk);
        const qint64 low = missing[from].first, high = missing[to - 1].first;
        // A dense run of keys is one range of the primary key; scattered keys are named.
        QString condition;
        // Keys 1000..1099, 100 of them, span 99 < 400: one BETWEEN. Rows in the range the list
        // does not hold are ignored, since take finds no row for their keys.
        if (quint64(high - low) < 4 * (to - from)) {
            condition = key + QStringLiteral(" BETWEEN %1 AND %2").arg(low).arg(high);
        } else {
            QStringList keys;
            for (size_t i = from; i < to; ++i)
                keys << QString::number(missing[i].first);
            condition = key + QStringLiteral(" IN (") + keys.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        takeAll(select + condition + QStringLiteral(" ORDER BY ") + key);
    }
}

// Needs a current row; each column is read as rowValue gives it.
std::vector<QVariant> Dataset::currentValues() const
{
    std::vector<QVariant> values(m_columns.size());
    for (size_t c = 0; c < m_columns.size(); ++c)
        values[c] = rowValue(m_view[size_t(m_current)], int(c), m_current);
    return values;
}

QVariant Dataset::value(int column) const
{
    requireCurrent();
    if (column < 0 || column >= columnCount())
        throw Error(QStringLiteral("%1: нет поля с номером %2").arg(m_name).arg(column));
    // While editing or inserting, the buffer holds the values shown.
    if (m_state == DatasetState::Edit || m_state == DatasetState::Insert)
        return m_buffer[size_t(column)];
    return rowValue(m_view[size_t(m_current)], column, m_current);
}

// row must be a valid visible index; only the current row shows the buffer.
QVariant Dataset::valueAt(int row, int column) const
{
    if (row == m_current && (m_state == DatasetState::Edit || m_state == DatasetState::Insert))
        return m_buffer[size_t(column)];
    return rowValue(m_view[size_t(row)], column, row);
}

QVariant Dataset::converted(int column, const QVariant &value) const
{
    const ValueKind kind = m_columns[size_t(column)].kind;
    if (!value.isValid() || value.isNull())
        return typedNull(kind);
    switch (kind) {
    case ValueKind::Integer: {
        // Blank text is NULL for an integer; " 42 " gives 42 and "4x" throws.
        if (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())
            return typedNull(kind);
        bool ok = false;
        const qlonglong v = value.typeId() == QMetaType::QString ? value.toString().trimmed().toLongLong(&ok)
                                                                  : value.toLongLong(&ok);
        if (!ok)
            throw Error(QStringLiteral("«%1» не является целым числом").arg(value.toString()));
        return v;
    }
    case ValueKind::Real: {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok)
            throw Error(QStringLiteral("«%1» не является числом").arg(value.toString()));
        return v;
    }
    case ValueKind::Date: {
        if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
            return value.toDate();
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return typedNull(kind);
        // ISO text is tried first, then day.month.year.
        QDate d = QDate::fromString(text, Qt::ISODate);
        if (!d.isValid())
            d = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
        if (!d.isValid())
            throw Error(QStringLiteral("«%1» не является датой").arg(text));
        return d;
    }
    case ValueKind::DateTime:
        return value.toDateTime();
    case ValueKind::Bytes:
        return value.toByteArray();
    default:
        return value.toString();
    }
}

void Dataset::setValue(const QString &column, const QVariant &value) { setValue(fieldIndex(column), value); }

// Converted before the edit starts, so a bad value throws without entering Edit. Any column set
// marks the row modified, so checkBrowseMode posts it.
void Dataset::setValue(int column, const QVariant &value)
{
    requireWritable();
    requireCurrent();
    const QVariant v = converted(column, value);
    if (m_state == DatasetState::Browse)
        edit();
    m_buffer[size_t(column)] = v;
    m_modified = true;
    tell(&Dataset::rowChanged, m_current);
}

// ---------------------------------------------------------------- editing

void Dataset::requireOpen() const
{
    if (!isOpen())
        throw Error(QStringLiteral("%1: набор данных закрыт").arg(m_name));
}

void Dataset::requireWritable() const
{
    requireOpen();
    if (m_readOnly || m_table.isEmpty())
        throw Error(kReadOnly);
}

void Dataset::requireCurrent() const
{
    requireOpen();
    if (m_current < 0)
        throw Error(QStringLiteral("%1: нет текущей записи").arg(m_name));
}

void Dataset::edit()
{
    requireWritable();
    requireCurrent();
    // Already editing or inserting: the buffer is kept as it is.
    if (m_state != DatasetState::Browse)
        return;
    // What the save compares with the stored row is fixed now: rows read on demand may be read
    // again, newer, before the save.
    m_asRead = currentValues();
    m_buffer = m_asRead;
    m_modified = false;
    setState(DatasetState::Edit);
}

// A new row gets the next physical index past every row, nulls in m_saved and the end of the view.
// The detail column is set from the master's current key, then onNewRecord may set values.
// m_modified is cleared last, so a row with only these values is cancelled, not posted, by
// checkBrowseMode.
void Dataset::append()
{
    requireWritable();
    checkBrowseMode();
    std::vector<QVariant> nulls;
    for (const Column &column : m_columns)
        nulls.push_back(typedNull(column.kind));
    m_buffer = nulls;
    tell(&Dataset::rowAboutToBeInserted, recordCount());
    // Physical indexes past m_fetched's rows mark rows added here; post passes that as addedHere.
    const int physical = m_rowCount++;
    m_saved[physical] = std::move(nulls);
    m_deleted.push_back(0);
    m_view.push_back(physical);
    if (m_chosen)
        m_chosen->push_back(physical);
    m_putAside.reset(); // a new row would be missing from it
    m_tiedWithPrevious.clear();
    // Where cancel returns if this row is dropped.
    m_previous = m_current;
    m_current = recordCount() - 1;
    setState(DatasetState::Insert);
    if (m_master) {
        QVariant key;
        if (m_master->isOpen() && !m_master->isEmpty())
            key = m_master->value(m_masterColumn);
        m_buffer[size_t(fieldIndex(m_detailColumn))] = converted(fieldIndex(m_detailColumn), key);
    }
    tell(&Dataset::rowInserted, m_current);
    tell(&Dataset::currentChanged);
    if (onNewRecord)
        onNewRecord();
    m_modified = false;
}

void Dataset::post()
{
    requireOpen();
    if (m_state != DatasetState::Edit && m_state != DatasetState::Insert)
        throw Error(QStringLiteral("%1: набор данных не в режиме редактирования").arg(m_name));
    // A throw from beforePost stops the save before anything is sent.
    if (beforePost)
        beforePost();

    const int physical = m_view[size_t(m_current)];
    const int keyColumn = columnIndex(m_keyColumn);
    const bool inserting = m_state == DatasetState::Insert;
    if (inserting) {
        // An unconfirmed insert from another row does not apply to this one.
        if (m_unconfirmed && m_unconfirmed->physical != physical)
            m_unconfirmed.reset();
        if (m_unconfirmed) {
            std::optional<QVariant> written = rowOfUnconfirmedInsert(keyColumn);
            if (written) {
                // The row reached the catalogue before the connection broke: what was typed since
                // goes into that row, which is never made twice.
                std::vector<QVariant> sent = m_unconfirmed->values;
                sent[size_t(keyColumn)] = *written;
                m_buffer[size_t(keyColumn)] = *written;
                updateCurrent(keyColumn, sent, true);
            } else {
                insertCurrent(physical, keyColumn);
            }
        } else {
            insertCurrent(physical, keyColumn);
        }
        m_unconfirmed.reset();
    } else {
        // Compared with the values captured by edit, not values read since.
        updateCurrent(keyColumn, m_asRead, physical >= int(m_fetched.rowCount()));
    }
    // An inserted row, or one whose sort columns changed, leaves its place in the whole order and
    // waits in m_unplaced. If it was already waiting there, it was not in m_wholeRows.
    if (m_holdsWholeList && (inserting || changesWholeOrder(m_asRead, m_buffer))) {
        // Placed before the whole list is next used: many added at once are placed together.
        if (!inserting && !std::erase(m_unplaced, physical))
            std::erase(m_wholeRows, physical);
        m_unplaced.push_back(physical);
    }
    m_keptOrders.clear();
    m_putAside.reset();
    // From now on rowValue gives the saved values for this row.
    m_saved[physical] = std::move(m_buffer);
    m_buffer.clear();
    m_asRead.clear();
    m_tiedWithPrevious.clear(); // a saved value may have changed a key
    m_modified = false;
    setState(DatasetState::Browse);
    tell(&Dataset::rowChanged, m_current);
    if (inserting)
        tell(&Dataset::currentChanged); // the new key is known now: detail sets follow it
    if (afterPost)
        afterPost();
}

// Null columns are left out, so the server fills in its defaults and any generated key.
void Dataset::insertCurrent(int physical, int keyColumn)
{
    QStringList names;
    QVariantList values;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (m_buffer[c].isNull())
            continue;
        names << Connection::quoteIdentifier(m_columns[c].name);
        values << m_buffer[c];
    }
    const QString sql = QStringLiteral("INSERT INTO ") + Connection::quoteIdentifier(m_table) + QStringLiteral(" (")
                        + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
                        + QStringList(values.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + QLatin1Char(')');
    try {
        sendSave(sql, values, RowConflict::Kind::Concurrent);
    } catch (const DbError &e) {
        // The server may have written the row before the connection broke: the next post looks
        // for it before sending it again.
        if (isConnectionLost(e.code()) || isNodeOutOfCluster(e.code()))
            m_unconfirmed = UnconfirmedInsert{physical, m_buffer,
                                              m_keyGenerated && keyColumn >= 0 ? largestKey(keyColumn) : std::nullopt};
        throw;
    }
    if (keyColumn >= 0 && m_keyGenerated && m_buffer[size_t(keyColumn)].isNull())
        m_buffer[size_t(keyColumn)] = qlonglong(m_connection.lastInsertId());
}

// Only changed columns are set; a null and an empty value count as different even when they
// compare equal.
void Dataset::updateCurrent(int keyColumn, const std::vector<QVariant> &asRead, bool addedHere)
{
    QStringList assignments;
    QVariantList values;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (asRead[c] == m_buffer[c] && asRead[c].isNull() == m_buffer[c].isNull())
            continue;
        assignments << Connection::quoteIdentifier(m_columns[c].name) + QStringLiteral(" = ?");
        values << m_buffer[c];
    }
    if (assignments.isEmpty())
        return;
    if (keyColumn < 0)
        throw Error(QStringLiteral("%1: нет ключевого поля %2").arg(m_name, m_keyColumn));
    const QString table = Connection::quoteIdentifier(m_table);
    const QString keyCondition = Connection::quoteIdentifier(m_keyColumn) + QStringLiteral(" = ?");
    QVariantList whereValues{asRead[size_t(keyColumn)]};
    // A row added here was never read back: its nulls may stand for the defaults the server
    // filled in.
    const QString unchanged = sameRowCondition(asRead, &whereValues, addedHere);
    const quint64 written = sendSave(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ")
                                         + assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ")
                                         + keyCondition + unchanged,
                                     values + whereValues, RowConflict::Kind::Changed);
    // Zero rows written means the row was not as read: first checked for existence, then for
    // already holding these exact values.
    if (written != 0)
        return;
    // Nothing matched the row as read: gone, changed by someone else, or changed to exactly
    // these values already (then nothing is lost).
    const QString byKey = QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE ")
                          + Connection::quoteIdentifier(m_keyColumn) + QStringLiteral(" = ")
                          + cp1251::decode(m_connection.literal(asRead[size_t(keyColumn)]));
    Result present = m_connection.query(byKey);
    if (!present.next() || present.integer(0) == 0)
        throw RowConflict(RowConflict::Kind::Deleted);
    Result same = m_connection.query(byKey + sameRowCondition(m_buffer, nullptr, addedHere));
    if (!same.next() || same.integer(0) == 0)
        throw RowConflict(RowConflict::Kind::Changed);
}

// A transient conflict is retried once: a second one in a row becomes a RowConflict of the given
// kind. Other errors pass on at once.
quint64 Dataset::sendSave(const QString &sql, const QVariantList &values, RowConflict::Kind conflict)
{
    for (int attempt = 0;; ++attempt) {
        try {
            return m_connection.executeBound(sql, values);
        } catch (const DbError &e) {
            if (!isTransientConflict(e.code()))
                throw;
            if (attempt > 0)
                throw RowConflict(conflict);
        }
    }
}

// The largest key among fetched rows not saved here and all saved rows; nullopt when there are
// none.
std::optional<qint64> Dataset::largestKey(int keyColumn) const
{
    std::optional<qint64> largest;
    const auto take = [&](const QVariant &key) {
        if (!key.isNull())
            largest = std::max(largest.value_or(key.toLongLong()), key.toLongLong());
    };
    for (int row = 0; row < int(m_fetched.rowCount()); ++row)
        if (!m_saved.contains(row))
            take(QVariant(fetchedKey(row, keyColumn)));
    for (const auto &[row, values] : m_saved)
        take(values[size_t(keyColumn)]);
    return largest;
}

// Looks for the newest row with every non-null value sent, with a key above the largest known
// before the insert.
std::optional<QVariant> Dataset::rowOfUnconfirmedInsert(int keyColumn)
{
    if (keyColumn < 0)
        return std::nullopt;
    const QString key = Connection::quoteIdentifier(m_keyColumn);
    QVariantList params;
    QString sql = QStringLiteral("SELECT ") + key + QStringLiteral(" FROM ") + Connection::quoteIdentifier(m_table)
                  + QStringLiteral(" WHERE 1 = 1");
    if (m_unconfirmed->keysAbove) {
        sql += QStringLiteral(" AND ") + key + QStringLiteral(" > ") + QString::number(*m_unconfirmed->keysAbove);
    }
    sql += sameRowCondition(m_unconfirmed->values, nullptr, true) + QStringLiteral(" ORDER BY ") + key
           + QStringLiteral(" DESC LIMIT 1");
    Result found = m_connection.query(sql);
    if (!found.next())
        return std::nullopt;
    return converted(keyColumn, found.value(0));
}

// <=> matches NULL to NULL. Real columns are left out; bytes are compared by MD5 hex; text by
// BINARY, so case and accents count. With params the values become placeholders, else literals.
QString Dataset::sameRowCondition(const std::vector<QVariant> &values, QVariantList *params, bool skipNulls) const
{
    QString condition;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const QString column = Connection::quoteIdentifier(m_columns[c].name);
        QVariant value = values[c];
        if (skipNulls && value.isNull())
            continue;
        QString left;
        switch (m_columns[c].kind) {
        case detail::ValueKind::Real:
            continue; // a float read back as text need not equal itself
        case detail::ValueKind::Bytes:
            left = QStringLiteral("MD5(") + column + QLatin1Char(')');
            if (!value.isNull())
                value = QString::fromLatin1(QCryptographicHash::hash(value.toByteArray(), QCryptographicHash::Md5).toHex());
            break;
        case detail::ValueKind::Text:
            left = QStringLiteral("BINARY ") + column;
            break;
        default:
            left = column;
            break;
        }
        condition += QStringLiteral(" AND ") + left + QStringLiteral(" <=> ");
        if (params) {
            condition += QLatin1Char('?');
            *params << value;
        } else {
            condition += cp1251::decode(m_connection.literal(value));
        }
    }
    return condition;
}

// Edit: the buffer is dropped. Insert: the appended row is marked deleted and leaves the view, and
// the row current before append is current again, clamped. In Browse nothing happens.
void Dataset::cancel()
{
    if (m_state == DatasetState::Edit) {
        m_buffer.clear();
        m_asRead.clear();
        m_modified = false;
        setState(DatasetState::Browse);
        tell(&Dataset::rowChanged, m_current);
    } else if (m_state == DatasetState::Insert) {
        const int removed = m_current;
        m_unconfirmed.reset();
        m_buffer.clear();
        m_modified = false;
        setState(DatasetState::Browse);
        tell(&Dataset::rowAboutToBeRemoved, removed);
        const int physical = m_view[size_t(removed)];
        m_deleted[size_t(physical)] = 1;
        m_saved.erase(physical);
        m_view.erase(m_view.begin() + removed);
        m_tiedWithPrevious.clear();
        tell(&Dataset::rowRemoved, removed);
        m_current = m_view.empty() ? -1 : std::clamp(m_previous, 0, recordCount() - 1);
        notifyScrolled();
    }
}

void Dataset::checkBrowseMode()
{
    // Rows pending in the detail sets belong to the current row: they are saved before it is left.
    for (Dataset *detail : m_details)
        if (detail->isOpen())
            detail->checkBrowseMode();
    if (m_state != DatasetState::Edit && m_state != DatasetState::Insert)
        return;
    if (m_modified)
        post();
    else
        cancel();
}

// An inserted row is only cancelled. Changes in Edit are discarded before the delete. The row is
// deleted by key, then taken from the local lists; the current row stays at the same index, or the
// last one.
void Dataset::remove()
{
    requireWritable();
    requireCurrent();
    if (m_state == DatasetState::Insert) {
        cancel();
        return;
    }
    if (m_state == DatasetState::Edit)
        cancel();
    if (beforeDelete)
        beforeDelete();
    const int keyColumn = fieldIndex(m_keyColumn);
    sendSave(QStringLiteral("DELETE FROM ") + Connection::quoteIdentifier(m_table) + QStringLiteral(" WHERE ")
                 + Connection::quoteIdentifier(m_keyColumn) + QStringLiteral(" = ?"),
             {value(keyColumn)}, RowConflict::Kind::Changed);
    const int removed = m_current;
    tell(&Dataset::rowAboutToBeRemoved, removed);
    const int physical = m_view[size_t(removed)];
    m_deleted[size_t(physical)] = 1;
    m_saved.erase(physical);
    m_putAside.reset(); // it would still hold the row
    if (m_holdsWholeList && !std::erase(m_unplaced, physical))
        std::erase(m_wholeRows, physical);
    m_view.erase(m_view.begin() + removed);
    m_tiedWithPrevious.clear();
    tell(&Dataset::rowRemoved, removed);
    m_current = m_view.empty() ? -1 : std::min(removed, recordCount() - 1);
    notifyScrolled();
}

QVariant RowRef::value(int column) const
{
    return m_dataset.rowValue(m_row, column);
}

// A fetched cell not saved here is viewed in m_fetched without copying; a saved value is encoded
// into scratch, so the view lasts while scratch is unchanged.
std::optional<std::string_view> RowRef::bytes(int column, QByteArray &scratch) const
{
    const Dataset &d = m_dataset;
    const int kept = d.m_kept[size_t(column)];
    if (kept >= 0 && (d.m_saved.empty() || !d.m_saved.contains(m_row))) {
        const PackedRows::Cell cell = d.m_fetched.cell(size_t(m_row), unsigned(kept));
        if (!cell.data)
            return std::nullopt;
        return std::string_view(cell.data, cell.length);
    }
    const QVariant v = d.rowValue(m_row, column);
    if (v.isNull())
        return std::nullopt;
    // Saved here, so written to the catalogue: its text is in the code page.
    scratch = cp1251::encode(v.toString());
    return std::string_view(scratch.constData(), size_t(scratch.size()));
}

// "title DESC, `id`" gives (index of title, true) and (index of id, false); an unknown name gives
// index -1.
std::vector<std::pair<int, bool>> Dataset::wholeOrderColumns() const
{
    std::vector<std::pair<int, bool>> columns;
    for (const QString &part : m_wholeOrder.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList words = part.simplified().remove(QLatin1Char('`')).split(QLatin1Char(' '));
        columns.emplace_back(columnIndex(words.first()),
                             words.size() > 1 && words[1].compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0);
    }
    return columns;
}

// A column of the order not in the list counts as a change.
bool Dataset::changesWholeOrder(const std::vector<QVariant> &before, const std::vector<QVariant> &after) const
{
    if (before.size() != after.size())
        return true;
    for (const auto &[c, descending] : wholeOrderColumns())
        if (c < 0 || before[size_t(c)] != after[size_t(c)])
            return true;
    return false;
}

// Deleted rows are dropped; if an order column is not in the list, the whole list is given up and
// the waiting rows with it.
void Dataset::placeSavedRows()
{
    if (m_unplaced.empty())
        return;
    std::vector<int> rows = std::exchange(m_unplaced, {});
    std::erase_if(rows, [this](int physical) { return m_deleted[size_t(physical)] != 0; });
    const std::vector<std::pair<int, bool>> columns = wholeOrderColumns();
    for (const auto &[c, descending] : columns)
        if (c < 0) { // not a column of the list: its order is the server's to give
            m_holdsWholeList = false;
            return;
        }
    // As the server orders: NULL first, texts by the collation.
    const auto before = [&](int one, int other) {
        for (const auto &[c, descending] : columns) {
            const QVariant a = rowValue(one, c);
            const QVariant b = rowValue(other, c);
            int order = 0;
            if (a.isNull() || b.isNull())
                order = int(b.isNull()) - int(a.isNull());
            else if (m_columns[size_t(c)].kind == ValueKind::Text)
                order = collation::compare(a.toString(), b.toString());
            else
                order = QVariant::compare(a, b) == QPartialOrdering::Less ? -1 : (a == b ? 0 : 1);
            if (order != 0)
                return descending ? order > 0 : order < 0;
        }
        return false;
    };
    // Sorted among themselves, each after the rows equal to it, then merged in one pass: an
    // import of many documents moves the whole list once.
    std::stable_sort(rows.begin(), rows.end(), before);
    std::vector<int> whole;
    whole.reserve(m_wholeRows.size() + rows.size());
    auto from = m_wholeRows.begin();
    for (int physical : rows) {
        const auto at = std::partition_point(from, m_wholeRows.end(), [&](int other) { return !before(physical, other); });
        whole.insert(whole.end(), from, at);
        whole.push_back(physical);
        from = at;
    }
    whole.insert(whole.end(), from, m_wholeRows.end());
    m_wholeRows = std::move(whole);
}

// The whole column is parsed once and reused until the fetched row count differs; fetch and
// takeBack clear it.
std::optional<qint64> Dataset::integerAt(int physical, int column) const
{
    // A fetched row not saved here since (rows added here are saved ones).
    if (m_kept[size_t(column)] >= 0 && m_columns[size_t(column)].kind == ValueKind::Integer
        && !m_saved.contains(physical)) {
        m_integerColumns.resize(m_columns.size());
        IntegerColumn &parsed = m_integerColumns[size_t(column)];
        const size_t rows = m_fetched.rowCount();
        if (parsed.values.size() != rows) {
            parsed.values.resize(rows);
            parsed.isNull.resize(rows);
            for (size_t r = 0; r < rows; ++r) {
                const PackedRows::Cell cell = m_fetched.cell(r, unsigned(m_kept[size_t(column)]));
                parsed.values[r] = integerOf(cell.data, cell.length);
                parsed.isNull[r] = cell.data == nullptr;
            }
        }
        return parsed.isNull[size_t(physical)] ? std::nullopt : std::optional<qint64>(parsed.values[size_t(physical)]);
    }
    const QVariant v = rowValue(physical, column);
    return v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong());
}

} // namespace store
