#include "store/Dataset.h"

#include "store/ClientApi.h"
#include "store/Collation.h"
#include "store/Cp1251.h"
#include "store/Error.h"
#include "store/MysqlValue.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>

namespace store {

using detail::ValueKind;

namespace {

const QString kReadOnly = QStringLiteral("Cannot modify a read-only dataset");

QVariant typedNull(ValueKind kind) { return detail::toVariant(kind, nullptr, 0); }

} // namespace

RowConflict::RowConflict(Kind kind)
    : Error(kind == Kind::Deleted
                ? QStringLiteral("Эта запись удалена на другом рабочем месте, поэтому ваши изменения не сохранены. "
                                 "Отмените правку и обновите список (F5).")
                : QStringLiteral("Эта запись изменена на другом рабочем месте после того, как вы её открыли. Ваши "
                                 "изменения не сохранены, чтобы не затереть чужие: отмените правку, обновите список "
                                 "(F5) и внесите изменения ещё раз.")),
      m_kind(kind)
{}

Dataset::Dataset(Connection &connection, const QString &name, QObject *parent)
    : QObject(parent), m_connection(connection), m_name(name)
{
    setObjectName(name);
}

Dataset::~Dataset()
{
    if (m_master)
        std::erase(m_master->m_details, this);
    for (Dataset *detail : m_details)
        detail->m_master = nullptr;
}

// ---------------------------------------------------------------- statement

void Dataset::setSql(const QString &sql) { m_sql = sql; }

void Dataset::setParam(const QString &name, const QVariant &value) { m_params.insert(name, value); }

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

void Dataset::setFilterSQL(const QString &condition)
{
    if (condition == m_filterSql)
        return;
    const QString previous = std::exchange(m_filterSql, condition);
    if (!isOpen())
        return;
    try {
        requery(false);
    } catch (...) {
        m_filterSql = previous; // a refused condition leaves the list as it was
        throw;
    }
}

QString Dataset::statementText() const
{
    // Named parameters become literals, escaped by the connection.
    const ParsedStatement parsed = parseNamedParameters(m_sql);
    QString text = parsed.sql;
    for (qsizetype i = parsed.positions.size() - 1; i >= 0; --i) {
        const QString &name = parsed.names[i];
        if (!m_params.contains(name))
            throw Error(QStringLiteral("Не задан параметр %1 запроса %2").arg(name, m_name));
        text.replace(parsed.positions[i], 1, cp1251::decode(m_connection.literal(m_params.value(name))));
    }

    QStringList conditions;
    if (m_master) {
        QVariant key;
        if (m_master->isOpen() && !m_master->isEmpty())
            key = m_master->value(m_masterColumn);
        conditions << (key.isNull() ? QStringLiteral("1 = 0")
                                    : Connection::quoteIdentifier(m_detailColumn) + QStringLiteral(" = ")
                                          + cp1251::decode(m_connection.literal(key)));
    }
    if (!m_filterSql.trimmed().isEmpty())
        conditions << (conditions.isEmpty() ? m_filterSql : QLatin1Char('(') + m_filterSql + QLatin1Char(')'));
    if (!conditions.isEmpty())
        text += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    if (!m_sortField.isEmpty())
        text += QStringLiteral(" ORDER BY ") + m_sortField;
    return text;
}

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
    const int physical = m_current >= 0 ? m_view[size_t(m_current)] : -1;
    tell(&Dataset::rowsAboutToBeReordered);
    rebuildView();
    const auto it = std::find(m_view.begin(), m_view.end(), physical);
    m_current = it == m_view.end() ? (m_view.empty() ? -1 : 0) : int(it - m_view.begin());
    tell(&Dataset::rowsReordered);
}

std::vector<int> Dataset::visiblePositions() const
{
    std::vector<int> positions(m_rows.size(), -1);
    for (size_t i = 0; i < m_view.size(); ++i)
        positions[size_t(m_view[i])] = int(i);
    return positions;
}

namespace {

// The values of one sort column for every row, made once before sorting: numbers as numbers,
// texts as collation keys laid end to end in one buffer.
struct SortColumn
{
    ValueKind kind;
    bool descending;
    std::vector<char> null;
    std::vector<qint64> integer;
    std::vector<double> real;
    std::string keys;
    std::vector<std::pair<quint32, quint32>> span; // offset and length in keys

    SortColumn(ValueKind k, bool desc, size_t rows) : kind(k), descending(desc), null(rows, 1)
    {
        if (kind == ValueKind::Integer)
            integer.resize(rows);
        else if (kind == ValueKind::Real)
            real.resize(rows);
        else
            span.resize(rows);
    }

    void setText(size_t row, const char *data, qsizetype size)
    {
        const size_t start = keys.size();
        if (kind == ValueKind::Text)
            collation::appendSortKey(keys, data, size);
        else
            keys.append(data, size_t(size));
        span[row] = {quint32(start), quint32(keys.size() - start)};
    }

    void set(size_t row, const QVariant &v)
    {
        if (v.isNull())
            return;
        null[row] = 0;
        if (kind == ValueKind::Integer) {
            integer[row] = v.toLongLong();
        } else if (kind == ValueKind::Real) {
            real[row] = v.toDouble();
        } else if (kind == ValueKind::Text) {
            const size_t start = keys.size();
            keys += collation::sortKey(v.toString());
            span[row] = {quint32(start), quint32(keys.size() - start)};
        } else {
            const QByteArray bytes = kind == ValueKind::Date ? v.toDate().toString(Qt::ISODate).toLatin1()
                                                             : v.toByteArray();
            setText(row, bytes.constData(), bytes.size());
        }
    }

    void set(size_t row, const char *cell, unsigned length)
    {
        if (!cell)
            return;
        null[row] = 0;
        if (kind == ValueKind::Integer)
            std::from_chars(cell, cell + length, integer[row]);
        else if (kind == ValueKind::Real)
            real[row] = QByteArray::fromRawData(cell, length).toDouble();
        else
            setText(row, cell, length);
    }

    int compare(int a, int b) const
    {
        if (null[size_t(a)] || null[size_t(b)])
            return int(!null[size_t(a)]) - int(!null[size_t(b)]);
        switch (kind) {
        case ValueKind::Integer: {
            const qint64 x = integer[size_t(a)], y = integer[size_t(b)];
            return x < y ? -1 : x > y;
        }
        case ValueKind::Real: {
            const double x = real[size_t(a)], y = real[size_t(b)];
            return x < y ? -1 : x > y;
        }
        default: {
            const auto [ao, al] = span[size_t(a)];
            const auto [bo, bl] = span[size_t(b)];
            return std::string_view(keys.data() + ao, al).compare(std::string_view(keys.data() + bo, bl));
        }
        }
    }
};

} // namespace

void Dataset::rebuildView()
{
    m_view.clear();
    m_view.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].deleted)
            continue;
        if (m_filtered && m_localFilter && !m_localFilter(RowRef(*this, int(i))))
            continue;
        m_view.push_back(int(i));
    }
    if (m_localOrder.isEmpty() || m_view.size() < 2)
        return;

    // Keys are made once per row and column; the sort then compares plain values.
    std::vector<SortColumn> columns;
    for (const SortSpec &key : m_localOrder) {
        const int c = fieldIndex(key.column);
        SortColumn &column = columns.emplace_back(m_columns[size_t(c)].kind, key.descending, m_rows.size());
        for (int physical : m_view) {
            const Row &row = m_rows[size_t(physical)];
            if (row.values)
                column.set(size_t(physical), (*row.values)[size_t(c)]);
            else
                column.set(size_t(physical), row.raw[c], row.lengths[c]);
        }
    }
    std::stable_sort(m_view.begin(), m_view.end(), [&](int a, int b) {
        for (const SortColumn &column : columns) {
            const int c = column.compare(a, b);
            if (c != 0)
                return column.descending ? c > 0 : c < 0;
        }
        return false;
    });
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

void Dataset::fetch()
{
    const QString text = statementText();
    auto result = std::make_unique<Result>(m_connection.query(text));
    MYSQL_RES *res = result->handle();
    if (!res)
        throw DbError(QStringLiteral("Запрос не вернул строк"), 0, text);

    std::vector<Column> columns;
    const ClientApi &api = result->api();
    const unsigned fieldCount = api.mysql_num_fields(res);
    const MYSQL_FIELD *fields = api.mysql_fetch_fields(res);
    for (unsigned i = 0; i < fieldCount; ++i)
        columns.push_back({QString::fromLatin1(fields[i].name), detail::kindOf(fields[i])});

    const size_t rowCount = size_t(api.mysql_num_rows(res));
    std::vector<Row> rows(rowCount);
    // One block holds every row's cell lengths (the C API keeps only the current row's).
    auto lengths = std::make_unique<unsigned[]>(rowCount * fieldCount + 1);
    for (size_t r = 0; r < rowCount; ++r) {
        MYSQL_ROW raw = api.mysql_fetch_row(res);
        const unsigned long *len = api.mysql_fetch_lengths(res);
        unsigned *dst = lengths.get() + r * fieldCount;
        for (unsigned c = 0; c < fieldCount; ++c)
            dst[c] = unsigned(len[c]);
        rows[r].raw = raw;
        rows[r].lengths = dst;
    }

    m_result = std::move(result);
    m_lengths = std::move(lengths);
    m_columns = std::move(columns);
    m_rows = std::move(rows);
}

void Dataset::open()
{
    if (isOpen())
        return;
    {
        const ResetNotice notice(*this);
        fetch();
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
        m_modified = false;
        m_rows.clear();
        m_view.clear();
        m_columns.clear();
        m_result.reset();
        m_lengths.reset();
        m_current = -1;
        setState(DatasetState::Inactive);
    }
    tell(&Dataset::currentChanged);
}

void Dataset::refresh()
{
    requireOpen();
    requery(true);
}

void Dataset::requery(bool keepPosition)
{
    checkBrowseMode();
    QVariant key;
    const int keyColumn = m_keyColumn.isEmpty() ? -1 : columnIndex(m_keyColumn);
    if (keepPosition && keyColumn >= 0 && m_current >= 0)
        key = value(keyColumn);
    {
        const ResetNotice notice(*this);
        fetch();
        rebuildView();
        m_current = m_view.empty() ? -1 : 0;
        if (!key.isNull()) {
            for (size_t i = 0; i < m_view.size(); ++i)
                if (rowValue(m_rows[size_t(m_view[i])], keyColumn) == key) {
                    m_current = int(i);
                    break;
                }
        }
    }
    notifyScrolled();
}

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

bool Dataset::locate(const QString &column, const QVariant &value)
{
    requireOpen();
    const int c = fieldIndex(column);
    const QVariant wanted = converted(c, value);
    for (size_t i = 0; i < m_view.size(); ++i) {
        if (rowValue(m_rows[size_t(m_view[i])], c) == wanted) {
            moveTo(int(i), false);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- values

QString Dataset::columnName(int column) const { return m_columns.at(size_t(column)).name; }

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

QVariant Dataset::rowValue(const Row &row, int column) const
{
    if (row.values)
        return (*row.values)[size_t(column)];
    return detail::toVariant(m_columns[size_t(column)].kind, row.raw[column], row.lengths[column]);
}

QVariant Dataset::value(int column) const
{
    requireCurrent();
    if (column < 0 || column >= columnCount())
        throw Error(QStringLiteral("%1: нет поля с номером %2").arg(m_name).arg(column));
    if (m_state == DatasetState::Edit || m_state == DatasetState::Insert)
        return m_buffer[size_t(column)];
    return rowValue(m_rows[size_t(m_view[size_t(m_current)])], column);
}

QVariant Dataset::valueAt(int row, int column) const
{
    if (row == m_current && (m_state == DatasetState::Edit || m_state == DatasetState::Insert))
        return m_buffer[size_t(column)];
    return rowValue(m_rows[size_t(m_view[size_t(row)])], column);
}

QVariant Dataset::converted(int column, const QVariant &value) const
{
    const ValueKind kind = m_columns[size_t(column)].kind;
    if (!value.isValid() || value.isNull())
        return typedNull(kind);
    switch (kind) {
    case ValueKind::Integer: {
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
    if (m_state != DatasetState::Browse)
        return;
    const Row &row = m_rows[size_t(m_view[size_t(m_current)])];
    m_buffer.resize(m_columns.size());
    for (size_t c = 0; c < m_columns.size(); ++c)
        m_buffer[c] = rowValue(row, int(c));
    m_modified = false;
    setState(DatasetState::Edit);
}

void Dataset::append()
{
    requireWritable();
    checkBrowseMode();
    Row row;
    row.values = std::make_unique<std::vector<QVariant>>();
    for (const Column &column : m_columns)
        row.values->push_back(typedNull(column.kind));
    m_buffer = *row.values;
    tell(&Dataset::rowAboutToBeInserted, recordCount());
    m_rows.push_back(std::move(row));
    m_view.push_back(int(m_rows.size() - 1));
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
    if (beforePost)
        beforePost();

    Row &row = m_rows[size_t(m_view[size_t(m_current)])];
    const int keyColumn = columnIndex(m_keyColumn);
    const QString table = Connection::quoteIdentifier(m_table);
    const bool inserting = m_state == DatasetState::Insert;
    if (inserting) {
        QStringList names;
        QVariantList values;
        for (size_t c = 0; c < m_columns.size(); ++c) {
            if (m_buffer[c].isNull())
                continue;
            names << Connection::quoteIdentifier(m_columns[c].name);
            values << m_buffer[c];
        }
        QString sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + names.join(QStringLiteral(", "))
                      + QStringLiteral(") VALUES (") + QStringList(values.size(), QStringLiteral("?")).join(QStringLiteral(", "))
                      + QLatin1Char(')');
        m_connection.executeBound(sql, values);
        if (keyColumn >= 0 && m_keyGenerated && m_buffer[size_t(keyColumn)].isNull())
            m_buffer[size_t(keyColumn)] = qlonglong(m_connection.lastInsertId());
    } else {
        QStringList assignments;
        QVariantList values;
        for (size_t c = 0; c < m_columns.size(); ++c) {
            if (rowValue(row, int(c)) == m_buffer[c] && rowValue(row, int(c)).isNull() == m_buffer[c].isNull())
                continue;
            assignments << Connection::quoteIdentifier(m_columns[c].name) + QStringLiteral(" = ?");
            values << m_buffer[c];
        }
        if (!assignments.isEmpty()) {
            if (keyColumn < 0)
                throw Error(QStringLiteral("%1: нет ключевого поля %2").arg(m_name, m_keyColumn));
            std::vector<QVariant> asRead(m_columns.size());
            for (size_t c = 0; c < m_columns.size(); ++c)
                asRead[c] = rowValue(row, int(c));
            const QString keyCondition = Connection::quoteIdentifier(m_keyColumn) + QStringLiteral(" = ?");
            QVariantList whereValues{asRead[size_t(keyColumn)]};
            const bool addedHere = row.raw == nullptr; // inserted in this session, never read back
            const QString unchanged = sameRowCondition(asRead, &whereValues, addedHere);
            const quint64 written = m_connection.executeBound(
                QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + assignments.join(QStringLiteral(", "))
                    + QStringLiteral(" WHERE ") + keyCondition + unchanged,
                values + whereValues);
            if (written == 0) {
                // Nothing matched the row as read: gone, changed by someone else, or changed
                // to exactly these values already (then nothing is lost).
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
        }
    }
    row.values = std::make_unique<std::vector<QVariant>>(std::move(m_buffer));
    m_buffer.clear();
    m_modified = false;
    setState(DatasetState::Browse);
    tell(&Dataset::rowChanged, m_current);
    if (inserting)
        tell(&Dataset::currentChanged); // the new key is known now: detail sets follow it
    if (afterPost)
        afterPost();
}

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

void Dataset::cancel()
{
    if (m_state == DatasetState::Edit) {
        m_buffer.clear();
        m_modified = false;
        setState(DatasetState::Browse);
        tell(&Dataset::rowChanged, m_current);
    } else if (m_state == DatasetState::Insert) {
        const int removed = m_current;
        m_buffer.clear();
        m_modified = false;
        setState(DatasetState::Browse);
        tell(&Dataset::rowAboutToBeRemoved, removed);
        m_rows[size_t(m_view[size_t(removed)])].deleted = true;
        m_view.erase(m_view.begin() + removed);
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
    m_connection.executeBound(QStringLiteral("DELETE FROM ") + Connection::quoteIdentifier(m_table)
                                  + QStringLiteral(" WHERE ") + Connection::quoteIdentifier(m_keyColumn)
                                  + QStringLiteral(" = ?"),
                              {value(keyColumn)});
    const int removed = m_current;
    tell(&Dataset::rowAboutToBeRemoved, removed);
    m_rows[size_t(m_view[size_t(removed)])].deleted = true;
    m_view.erase(m_view.begin() + removed);
    tell(&Dataset::rowRemoved, removed);
    m_current = m_view.empty() ? -1 : std::min(removed, recordCount() - 1);
    notifyScrolled();
}

QVariant RowRef::value(int column) const
{
    return m_dataset.rowValue(m_dataset.m_rows[size_t(m_row)], column);
}

} // namespace store
