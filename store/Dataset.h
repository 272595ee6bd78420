#pragma once

#include "store/Connection.h"
#include "store/Error.h"
#include "store/PackedRows.h"
#include "store/ReceiverErrors.h"
#include "store/ValueKind.h"

#include <QObject>
#include <QVariant>

#include <deque>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace store {

enum class DatasetState { Inactive, Browse, Edit, Insert };

// A save refused because the row in the database is no longer the row that was read: another
// workstation changed or deleted it meanwhile. Nothing was written; the row keeps its edits.
class RowConflict : public Error
{
public:
    // Concurrent: a new row refused because the same part of the catalogue was written on
    // another workstation at the same moment (a Galera cluster's certification).
    enum class Kind { Changed, Deleted, Concurrent };
    explicit RowConflict(Kind kind);
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

struct SortSpec
{
    QString column;
    bool descending = false;
    bool operator==(const SortSpec &) const = default;
};

// Read access to one fetched row, for local filters.
class RowRef;

// The rows of one query with a current row, editing and hooks, as the forms expect of their
// datasets. The statement sent to the server is the SQL text (with named parameters), then
// " WHERE " and the conditions (the master link and FilterSQL), then " ORDER BY " and the sort
// field. Fetched rows can be filtered (local filter) and re-sorted (local order) without a new
// query. Fetched cells are kept packed and become values only when read.
//
// A long list can keep only a few columns of every row (setListColumns): the others of a row are
// read, with those of the rows around it, when first asked for, and kept for a while.
namespace detail {
// A local order of a whole list: its rows in that order, and whether each equals the one before.
struct KeptOrder
{
    QList<SortSpec> order;
    std::vector<int> rows;
    std::vector<bool> tied;
};
} // namespace detail

class Dataset : public QObject
{
    Q_OBJECT
public:
    using Hook = std::function<void()>;
    using RowPredicate = std::function<bool(const RowRef &)>;

    Dataset(Connection &connection, const QString &name, QObject *parent = nullptr);
    ~Dataset() override;

    // ---- the statement
    void setSql(const QString &sql);
    const QString &sql() const { return m_sql; }
    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const { return m_params.value(name); }
    // Column names for ORDER BY ("fond_id, fnum"); takes effect at the next opening.
    void setSortField(const QString &columns);
    const QString &sortField() const { return m_sortField; }
    // How many rows a condition is known to select. A list that keeps few columns reads the
    // whole rows of a condition expected to select few (one file unit's or inventory's
    // documents, up to kFewRows) in its one statement, instead of its columns first and the rows
    // shown afterwards; when there are more, the first rows' whole cells stay read.
    enum class ExpectedRows { Many, Few };
    static constexpr int kFewRows = 1024;
    // The server-side condition; a new text re-runs an open query at once.
    void setFilterSQL(const QString &condition, ExpectedRows expected = ExpectedRows::Many);
    // The same condition together with `matches`, which passes exactly the rows it selects. A list
    // that keeps its whole list (setKeepsWholeList) answers it from the rows it holds, in their
    // order, without the server.
    void setFilterSQL(const QString &condition, RowPredicate matches);
    const QString &filterSQL() const { return m_filterSql; }
    // What the condition was given with (empty when it must be asked of the server).
    const RowPredicate &filterMatches() const { return m_filterMatches; }
    // Keeps every row of the statement without a condition, read once: the empty condition and
    // conditions given with their rows' predicate are then answered from those rows, and a
    // local order is kept for the whole list and reused for each of its parts. What is saved or
    // deleted here stays in it; refresh() reads it again (another workstation's changes).
    void setKeepsWholeList(bool keeps);
    // The statement sent to the server (with the list's columns only, when they are set).
    QString statementText() const;
    // Keeps only these columns of every fetched row, besides the key column; the other columns
    // are read by key when asked for. Needs a statement of the form "SELECT * FROM table" and an
    // integer key (setUpdateTable). An empty list keeps every column. Takes effect at the next
    // opening.
    void setListColumns(const QStringList &columns);

    // The table that post and delete write to, and its key column (generated on insert or not).
    void setUpdateTable(const QString &table, const QString &keyColumn, bool keyGenerated = true);
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

    // ---- local filter and order on fetched rows
    void setLocalFilter(RowPredicate predicate);
    void setFiltered(bool filtered);
    bool isFiltered() const { return m_filtered; }
    void setLocalOrder(const QList<SortSpec> &order);
    const QList<SortSpec> &localOrder() const { return m_localOrder; }

    // ---- master-detail: this set holds the rows whose detailColumn equals the master's
    // current masterColumn, re-read whenever the master's current row changes.
    void setMaster(Dataset *master, const QString &masterColumn, const QString &detailColumn);
    Dataset *master() const { return m_master; }

    // ---- lifecycle
    void open();
    void close();
    // Re-runs the query, staying on the row with the same key when it is still there.
    void refresh();
    bool isOpen() const { return m_state != DatasetState::Inactive; }
    DatasetState state() const { return m_state; }
    const QString &name() const { return m_name; }

    // ---- navigation over the visible rows
    int recordCount() const { return int(m_view.size()); }
    bool isEmpty() const { return m_view.empty(); }
    int recNo() const { return m_current; } // -1 when empty
    // Which fetched row stands at a visible position, and where a fetched row stands now (-1
    // when hidden); they carry grid positions across a re-sort.
    int physicalRow(int row) const { return m_view.at(size_t(row)); }
    std::vector<int> visiblePositions() const;
    void setRecNo(int row);
    void first() { setRecNo(0); }
    void last() { setRecNo(recordCount() - 1); }
    void next() { setRecNo(m_current + 1); }
    void prior() { setRecNo(m_current - 1); }
    bool isFirst() const { return m_current <= 0; }
    bool isLast() const { return m_current >= recordCount() - 1; }
    bool locate(const QString &column, const QVariant &value);

    // ---- columns and values
    int columnCount() const { return int(m_columns.size()); }
    QString columnName(int column) const;
    int columnIndex(const QString &name) const; // -1 when absent
    int fieldIndex(const QString &name) const;  // throws when absent
    // The current row's value (the edit buffer while editing). Throws on an empty dataset.
    QVariant value(const QString &column) const { return value(fieldIndex(column)); }
    QVariant value(int column) const;
    QVariant valueAt(int row, int column) const;
    // Sets a value of the current row in edit or insert state, converted to the column's type.
    void setValue(const QString &column, const QVariant &value);
    void setValue(int column, const QVariant &value);
    bool isModified() const { return m_modified; }

    // ---- editing
    void edit();
    void append();
    // An update is written only where the stored row is still the row as read; otherwise
    // RowConflict tells whether it was changed or deleted meanwhile. A save that meets a
    // transient conflict (a deadlock, a lock wait timeout, a Galera cluster's certification
    // failure) is sent once more, then refused as RowConflict. A new row whose insert lost its
    // connection (it may have been written or not) is looked for before it is sent again, so it
    // is never saved twice.
    void post();
    void cancel();
    void remove();
    // Posts pending changes, or cancels an untouched new row.
    void checkBrowseMode();

    // ---- hooks (an exception from a before-hook stops the operation)
    Hook beforePost;
    Hook afterPost;
    Hook beforeDelete;
    Hook afterScroll;
    Hook onNewRecord;

signals:
    void currentChanged();        // the current row moved (also after open, re-query, delete)
    // Each change of the visible rows is announced before it happens and told after, as item
    // views need it.
    void rowsAboutToBeReset();
    void rowsReset();             // the visible rows were replaced
    void rowsAboutToBeReordered(); // the same rows are about to change places (local order)
    void rowsReordered();
    void rowChanged(int row);     // values of a visible row changed
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void stateChanged();

private:
    // Sends a notice; a receiver's error is reported, never passed back into the operation.
    template <typename... Params, typename... Args>
    void tell(void (Dataset::*signal)(Params...), Args... args) noexcept
    {
        guardedNotice([&] { (this->*signal)(args...); });
    }

    // Announces a replacement of the visible rows for its scope, whatever happens inside.
    class ResetNotice
    {
    public:
        explicit ResetNotice(Dataset &dataset) : m_dataset(dataset) { m_dataset.tell(&Dataset::rowsAboutToBeReset); }
        ~ResetNotice() { m_dataset.tell(&Dataset::rowsReset); }
        ResetNotice(const ResetNotice &) = delete;
        ResetNotice &operator=(const ResetNotice &) = delete;

    private:
        Dataset &m_dataset;
    };

    struct Column
    {
        QString name;
        detail::ValueKind kind;
    };
    friend class RowRef;

    // Reads the rows of the condition, or chooses them among the whole list when it can;
    // reread: from the server in any case.
    void requery(bool keepPosition, bool reread = false);
    // withCondition false: the statement without its condition, the whole list.
    void fetch(bool withCondition = true);
    bool answersInMemory() const;
    void changeCondition(const QString &condition, RowPredicate matches, ExpectedRows expected);
    QString listStatement(bool withCondition) const;
    // Orders the rows by the local order, stably; for each position whether its row equals the
    // one before.
    std::vector<bool> sortRows(std::vector<int> &rows) const;
    // The rows of the list: the whole list or the condition's rows read (reread: from the
    // server in any case), before the view is built.
    void loadRows(bool reread);
    // The rows of the condition chosen among the whole list held.
    void chooseRows();
    // Drops what was kept of the whole list beside the rows (the whole list put aside, orders).
    void forgetWholeList();
    // The columns of the whole list's order, each with whether it descends (-1: not a column).
    std::vector<std::pair<int, bool>> wholeOrderColumns() const;
    // Puts the rows saved here since (added, or moved in the whole list's order) in their
    // places in the whole list.
    void placeSavedRows();
    // Whether a saved row's new values move it in the whole list's order.
    bool changesWholeOrder(const std::vector<QVariant> &before, const std::vector<QVariant> &after) const;
    // The whole list's rows in a local order, made once and kept; null when the order cannot
    // be kept (rows added here).
    const detail::KeptOrder *keptOrder();
    // The rows of a statement, packed, with the columns it yielded.
    struct FetchedRows
    {
        PackedRows rows;
        std::vector<Column> columns;
    };
    FetchedRows fetchRows(const QString &statement) const;
    void readColumns();
    static std::vector<Column> columnsOf(const ClientApi &api, st_mysql_res *res);
    bool keepsEveryColumn() const { return m_listColumns.isEmpty(); }
    // The statement's select list replaced: "SELECT <columns> FROM ...".
    QString selecting(const QStringList &columns) const;
    void rebuildView();
    bool isReversalOfSortedView(const QList<SortSpec> &order) const;
    void reverseSortedView();
    void moveTo(int row, bool force);
    void notifyScrolled();
    void requireOpen() const;
    void requireWritable() const;
    void requireCurrent() const;
    void setState(DatasetState state);
    // A value of a row (an index into the fetched and added rows). A column not kept is read with
    // the rows around the row: around its visible position when known, else around the row.
    QVariant rowValue(int physical, int column, int visibleRow = -1) const;
    QVariant fetchedValue(int physical, int column) const;
    // The key of a fetched row, straight from its packed cell (a list always keeps its key).
    qint64 fetchedKey(int physical, int keyColumn) const;
    const std::vector<char> &readRow(int physical, int visibleRow) const;
    // Reads the columns not kept of these rows from `statement`, which yields whole rows. byKey:
    // the statement names the rows by key, and a row it does not yield is gone from the table.
    void readRows(const std::vector<int> &physicals, const QString &statement, bool byKey) const;
    // The keys of these fetched rows, each with its row.
    std::vector<std::pair<qint64, int>> keysOf(const std::vector<int> &physicals) const;
    // Keeps the cells of these whole rows (every column, in the statement's order) as rows read
    // on demand, matched to the fetched rows by key.
    void keepReadRows(const PackedRows &whole) const;
    // The list's statement with its condition, selecting these columns (every column when
    // none are named), in the list's order or in none.
    QString statementOf(const QStringList &columns, bool ordered, bool withCondition = true) const;
    // Calls take(physical, cell) for the given rows' cells of a column not kept.
    void readColumnOf(std::vector<int> physicals, int column,
                      const std::function<void(int, const PackedRows::Cell &)> &take) const;
    std::vector<QVariant> currentValues() const;
    QVariant converted(int column, const QVariant &value) const;
    void masterScrolled();
    // "col <=> ?" conditions that hold when the stored row equals `values`, column by column
    // (texts byte for byte, so a change of letter case counts; blobs by their MD5). Each value
    // is appended to params for a "?", or written in as a literal when params is null.
    // With skipNulls, null values are left out: on a row added here they may stand for the
    // column defaults the server filled in.
    QString sameRowCondition(const std::vector<QVariant> &values, QVariantList *params, bool skipNulls) const;
    // The two ways a post writes the current row (its buffer).
    void insertCurrent(int physical, int keyColumn);
    void updateCurrent(int keyColumn, const std::vector<QVariant> &asRead, bool addedHere);
    // Sends a save's statement; a transient conflict sends it once more (it either adds a new
    // row or holds only while the stored row is as read, so it never overwrites another's
    // change), a second one is told as `conflict`.
    quint64 sendSave(const QString &sql, const QVariantList &values, RowConflict::Kind conflict);
    // After an insert whose connection broke: the key of the row it wrote after all, if any.
    std::optional<QVariant> rowOfUnconfirmedInsert(int keyColumn);
    // The largest key among the rows held here.
    std::optional<qint64> largestKey(int keyColumn) const;

    // An insert whose connection broke before its answer came: the values it sent, and for a
    // generated key the largest key held here then (its row, if written, lies above).
    struct UnconfirmedInsert
    {
        int physical = -1;
        std::vector<QVariant> values;
        std::optional<qint64> keysAbove;
    };
    std::optional<UnconfirmedInsert> m_unconfirmed;

    Connection &m_connection;
    QString m_name;
    QString m_sql;
    QVariantMap m_params;
    QString m_sortField = {};
    QString m_filterSql;
    RowPredicate m_filterMatches;
    ExpectedRows m_expectedRows = ExpectedRows::Many;
    QString m_table;
    QString m_keyColumn;
    bool m_keyGenerated = true;
    bool m_readOnly = false;

    RowPredicate m_localFilter;
    bool m_filtered = false;
    QList<SortSpec> m_localOrder;

    Dataset *m_master = nullptr;
    std::vector<Dataset *> m_details;
    QString m_masterColumn;
    QString m_detailColumn;

    QStringList m_listColumns;
    std::vector<Column> m_allColumns; // the statement's columns, read once for a list

    DatasetState m_state = DatasetState::Inactive;
    std::vector<Column> m_columns;
    std::vector<int> m_kept;      // for each column its place among the fetched cells, -1 when read on demand
    PackedRows m_fetched;         // the kept cells of every fetched row
    int m_rowCount = 0;           // fetched rows, then rows added here
    std::vector<char> m_deleted;  // per row
    std::unordered_map<int, std::vector<QVariant>> m_saved; // rows posted or added here: every value
    std::vector<int> m_view;      // visible rows, as indexes into the rows, in display order
    // After a local sort: the order it followed, and for each visible row whether it equals the
    // row before it in that order.
    QList<SortSpec> m_sortedBy;
    std::vector<bool> m_tiedWithPrevious;
    int m_current = -1;           // index into m_view

    // The whole list: m_fetched holds every row of the statement without its condition, read in
    // m_wholeOrder, and the condition's rows are m_chosen (every row when it has no value).
    bool m_keepsWholeList = false;
    bool m_holdsWholeList = false;
    QString m_wholeOrder;
    std::optional<std::vector<int>> m_chosen;
    // The whole list's rows in its order: as read, with rows saved here put in their places.
    std::vector<int> m_wholeRows;
    std::vector<int> m_unplaced; // saved here, to be put in their places in m_wholeRows
    // The whole list while the rows of a condition asked of the server are held instead.
    struct PutAside
    {
        PackedRows rows;
        QString order;
        std::vector<int> wholeRows;
        std::vector<char> deleted;
        std::unordered_map<int, std::vector<QVariant>> saved;
        int rowCount = 0;
        std::vector<int> kept;
    };
    std::optional<PutAside> m_putAside;
    // The whole list put aside becomes the list's rows again.
    void takeBack(PutAside &&aside);
    // Local orders of the whole list made so far, the latest last.
    std::vector<detail::KeptOrder> m_keptOrders;
    int m_previous = -1;          // the current row before append, restored by cancel
    std::vector<QVariant> m_buffer; // the current row's values while editing
    std::vector<QVariant> m_asRead; // the same row as it was when editing began
    bool m_modified = false;

    // Integer columns the list keeps, parsed from their cells once per fetch when a filter first
    // reads one: a filter over a million rows is applied again at every year typed. By column;
    // empty until read.
    struct IntegerColumn
    {
        std::vector<qint64> values;
        std::vector<bool> isNull;
    };
    mutable std::vector<IntegerColumn> m_integerColumns;
    // An integer value of a row, parsing the whole column first where the list keeps it.
    std::optional<qint64> integerAt(int physical, int column) const;

    // Rows read on demand, every cell packed as the statement gave it (values made when asked
    // for), empty for a row gone from the table; the oldest dropped first.
    mutable std::unordered_map<int, std::vector<char>> m_readRows;
    mutable std::deque<int> m_readOrder;
};

class RowRef
{
public:
    RowRef(const Dataset &dataset, int physicalRow) : m_dataset(dataset), m_row(physicalRow) {}
    QVariant value(int column) const;
    QVariant value(const QString &column) const { return value(m_dataset.fieldIndex(column)); }
    // An integer column's value, nothing for NULL: what a filter over a million rows reads,
    // parsed once from the packed cells where the list keeps the column.
    std::optional<qint64> integer(int column) const;
    std::optional<qint64> integer(const QString &column) const { return integer(m_dataset.fieldIndex(column)); }
    // A text column's cell as the catalogue's Windows-1251 bytes, nothing for NULL: what a
    // search over a million rows reads without making a value of each. A row saved here is
    // encoded into `scratch`, which the answer then points into.
    std::optional<std::string_view> bytes(int column, QByteArray &scratch) const;

private:
    const Dataset &m_dataset;
    int m_row;
};

inline std::optional<qint64> RowRef::integer(int column) const
{
    // Inline: a filter calls it for every row.
    const Dataset &d = m_dataset;
    const auto c = size_t(column), row = size_t(m_row);
    if (c < d.m_integerColumns.size() && row < d.m_integerColumns[c].values.size()
        && (d.m_saved.empty() || !d.m_saved.contains(m_row))) {
        const Dataset::IntegerColumn &parsed = d.m_integerColumns[c];
        return parsed.isNull[row] ? std::nullopt : std::optional<qint64>(parsed.values[row]);
    }
    return d.integerAt(m_row, column);
}

} // namespace store
