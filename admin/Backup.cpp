#include "admin/Backup.h"

#include "store/Catalogue.h"
#include "store/ClientApi.h"
#include "store/Connection.h"
#include "store/Cp1251.h"
#include "store/Error.h"
#include "store/FileErrors.h"
#include "store/JobControl.h"
#include "store/OwnerOnly.h"

#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>
#include <QSaveFile>

#include <mysql.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace admin {

QByteArray backupHeader() { return cp1251::encode(QStringLiteral("-- Тальвира: резервная копия каталога\n")); }
QByteArray backupTrailer() { return cp1251::encode(QStringLiteral("-- Конец резервной копии\n")); }

namespace {

const QString kNotWritten = QStringLiteral("Резервная копия не создана. ");

// Collects the script and hands it to the device in large pieces; a refused write is an error
// that names the file and the system's reason (a full disk, say).
class ScriptOut
{
public:
    explicit ScriptOut(QIODevice &device) : m_device(device) { m_buffer.reserve(kFlushAt + kStatementTarget); }

    QByteArray &buffer() { return m_buffer; }
    void put(const QByteArray &bytes) { m_buffer += bytes; }
    void put(const char *text) { m_buffer += text; }
    void maybeFlush()
    {
        if (m_buffer.size() >= kFlushAt)
            flush();
    }
    void flush()
    {
        if (m_buffer.isEmpty())
            return;
        if (m_device.write(m_buffer) != m_buffer.size())
            fail();
        m_buffer.resize(0); // keeps the room reserved for the next pieces
    }

private:
    static constexpr qsizetype kFlushAt = 4 * 1024 * 1024;

    [[noreturn]] void fail() const
    {
        if (const auto *file = qobject_cast<const QFileDevice *>(&m_device))
            throw Error(kNotWritten + store::lastFileError(file->fileName(), store::FileAccess::Write));
        throw Error(QStringLiteral("Не удается записать резервную копию: ") + m_device.errorString());
    }

    QIODevice &m_device;
    QByteArray m_buffer;
};

using ResultPtr = std::unique_ptr<MYSQL_RES, decltype(store::ClientApi::mysql_free_result)>;

// The two hexadecimal digits of every byte value, so a byte costs one table read.
struct HexPairs
{
    char pairs[256][2];
    constexpr HexPairs() : pairs()
    {
        constexpr char digits[] = "0123456789ABCDEF";
        for (int b = 0; b < 256; ++b) {
            pairs[b][0] = digits[b >> 4];
            pairs[b][1] = digits[b & 15];
        }
    }
};
constexpr HexPairs kHexPairs;

void appendHex(QByteArray &out, const char *data, qsizetype size)
{
    const qsizetype start = out.size();
    out.resize(start + 2 + size * 2);
    char *p = out.data() + start;
    *p++ = '0';
    *p++ = 'x';
    for (qsizetype i = 0; i < size; ++i, p += 2)
        std::memcpy(p, kHexPairs.pairs[static_cast<unsigned char>(data[i])], 2);
}

bool isBinary(const MYSQL_FIELD &f)
{
    switch (f.type) {
    case MYSQL_TYPE_BIT:
        return true;
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
        return f.charsetnr == 63; // the binary character set
    default:
        return false;
    }
}

// How a column's values are written.
enum class Kind { Number, Text, Binary };

Kind kindOf(const MYSQL_FIELD &f)
{
    if (isBinary(f))
        return Kind::Binary;
    if (IS_NUM(f.type))
        return Kind::Number;
    return Kind::Text;
}

QByteArray identifier(const QString &name) { return cp1251::encode(store::Connection::quoteIdentifier(name)); }

// One table's rows, read one at a time from the server (nothing of the table is kept).
class TableDump
{
public:
    // done counts the bytes of the rows written, for the job's progress.
    TableDump(store::Connection &connection, ScriptOut &out, const QByteArray &table,
              const std::vector<QByteArray> &keyColumns, store::JobControl *job, qint64 &done)
        : m_mysql(connection.handle()), m_api(connection.api()), m_out(out), m_table(table), m_keyColumns(keyColumns),
          m_job(job), m_done(done)
    {}

    // Rows are read in pages along the key: the embedded server hands over a whole result at
    // once, so a page is sized to hold a few megabytes whatever the rows carry.
    void run(store::Connection &connection)
    {
        m_out.put("ALTER TABLE " + m_table + " DISABLE KEYS;\n");
        QByteArray order;
        for (size_t i = 0; i < m_keyColumns.size(); ++i)
            order += (i ? "," : "") + m_keyColumns[i];
        QByteArray after;
        qsizetype limit = 1; // the first row tells how large the rows are
        for (;;) {
            QByteArray select = "SELECT * FROM " + m_table;
            if (!after.isEmpty())
                select += " WHERE " + after;
            if (!order.isEmpty())
                select += " ORDER BY " + order + " LIMIT " + QByteArray::number(limit);
            if (m_api.mysql_real_query(m_mysql, select.constData(), select.size()) != 0)
                connection.raise(cp1251::decode(select));
            ResultPtr result(m_api.mysql_use_result(m_mysql), m_api.mysql_free_result);
            if (!result)
                connection.raise(cp1251::decode(select));
            if (m_names.empty())
                readColumns(result.get());

            qsizetype rows = 0, largest = 1;
            while (MYSQL_ROW row = m_api.mysql_fetch_row(result.get())) {
                const unsigned long *lengths = m_api.mysql_fetch_lengths(result.get());
                writeRow(row, lengths);
                m_out.maybeFlush();
                qsizetype size = 0;
                for (size_t c = 0; c < m_names.size(); ++c)
                    size += qsizetype(lengths[c]);
                largest = std::max(largest, size);
                m_done += size;
                store::advance(m_job, m_done);
                ++rows;
                if (!order.isEmpty() && rows == limit)
                    after = keyAfter(row, lengths);
            }
            if (m_api.mysql_errno(m_mysql) != 0)
                connection.raise(cp1251::decode(select));
            if (order.isEmpty() || rows < limit)
                break;
            limit = std::clamp<qsizetype>(kPageBytes / largest, 1, 10000);
        }
        endInsert();
        m_out.put("ALTER TABLE " + m_table + " ENABLE KEYS;\n\n");
    }

private:
    void readColumns(MYSQL_RES *result)
    {
        const unsigned count = m_api.mysql_num_fields(result);
        const MYSQL_FIELD *fields = m_api.mysql_fetch_fields(result);
        m_insertHead = "INSERT INTO " + m_table + " (";
        for (unsigned i = 0; i < count; ++i) {
            const QByteArray name = identifier(cp1251::decode(fields[i].name, qsizetype(fields[i].name_length)));
            m_names.push_back(name);
            m_kinds.push_back(kindOf(fields[i]));
            m_insertHead += (i ? "," : "") + name;
        }
        m_insertHead += ") VALUES\n";
        for (const QByteArray &key : m_keyColumns) {
            const auto at = std::find(m_names.begin(), m_names.end(), key);
            if (at == m_names.end())
                throw Error(QStringLiteral("Столбец ключа %1 не найден в таблице %2")
                                .arg(cp1251::decode(key), cp1251::decode(m_table)));
            m_keyIndexes.push_back(int(at - m_names.begin()));
        }
    }

    void appendValue(QByteArray &to, int column, const char *data, unsigned long length)
    {
        if (!data) {
            to += "NULL";
            return;
        }
        switch (m_kinds[size_t(column)]) {
        case Kind::Number:
            to.append(data, qsizetype(length));
            return;
        case Kind::Binary:
            if (length == 0)
                to += "''";
            else
                appendHex(to, data, qsizetype(length));
            return;
        case Kind::Text: {
            const qsizetype start = to.size();
            to.resize(start + 2 + qsizetype(length) * 2);
            char *p = to.data() + start;
            *p = '\'';
            const unsigned long n = m_api.mysql_real_escape_string(m_mysql, p + 1, data, length);
            p[1 + n] = '\'';
            to.resize(start + 2 + qsizetype(n));
            return;
        }
        }
    }

    // Whether a value must go in pieces: its hexadecimal form alone would pass the target.
    bool needsPieces(int column, const char *data, unsigned long length) const
    {
        return data && m_kinds[size_t(column)] == Kind::Binary && qsizetype(length) > kBlobPiece;
    }

    static QByteArray pieceVariable(int column) { return "@piece" + QByteArray::number(column); }

    // A large value is gathered piece by piece in a user variable of the session and stored by
    // the row's own INSERT: growing it in memory costs the server a copy per piece, where
    // growing a stored value (UPDATE … CONCAT) rewrites the whole value each time.
    void writePieces(QByteArray &out, int column, const char *data, unsigned long length)
    {
        const QByteArray variable = pieceVariable(column);
        for (qsizetype at = 0; at < qsizetype(length); at += kBlobPiece) {
            out += "SET " + variable + '=';
            if (at)
                out += "CONCAT(" + variable + ',';
            appendHex(out, data + at, std::min<qsizetype>(kBlobPiece, qsizetype(length) - at));
            out += at ? ");\n" : ";\n";
            m_out.maybeFlush();
        }
    }

    void writeRow(MYSQL_ROW row, const unsigned long *lengths)
    {
        const int count = int(m_names.size());
        bool pieces = false;
        for (int c = 0; c < count && !pieces; ++c)
            pieces = needsPieces(c, row[c], lengths[c]);

        m_row.resize(0); // keeps its room for the next row
        m_row += '(';
        for (int c = 0; c < count; ++c) {
            if (c)
                m_row += ',';
            if (needsPieces(c, row[c], lengths[c]))
                m_row += pieceVariable(c);
            else
                appendValue(m_row, c, row[c], lengths[c]);
        }
        m_row += ')';

        if (pieces || (m_inInsert && m_statementSize + m_row.size() + 2 > kStatementTarget))
            endInsert();
        QByteArray &out = m_out.buffer();
        if (pieces)
            for (int c = 0; c < count; ++c)
                if (needsPieces(c, row[c], lengths[c]))
                    writePieces(out, c, row[c], lengths[c]);
        if (!m_inInsert) {
            out += m_insertHead;
            m_statementSize = m_insertHead.size();
            m_inInsert = true;
        } else {
            out += ",\n";
        }
        out += m_row;
        m_statementSize += m_row.size() + 2;
        if (!pieces)
            return;

        endInsert();
        // The variables would otherwise hold the value until the session ends.
        for (int c = 0; c < count; ++c)
            if (needsPieces(c, row[c], lengths[c]))
                out += "SET " + pieceVariable(c) + "=NULL;\n";
    }

    // The condition for the rows after this one in key order.
    QByteArray keyAfter(MYSQL_ROW row, const unsigned long *lengths)
    {
        QByteArray columns, values;
        for (size_t k = 0; k < m_keyIndexes.size(); ++k) {
            const int c = m_keyIndexes[k];
            columns += (k ? "," : "") + m_names[size_t(c)];
            if (k)
                values += ',';
            appendValue(values, c, row[c], lengths[c]);
        }
        return m_keyIndexes.size() == 1 ? columns + '>' + values : '(' + columns + ")>(" + values + ')';
    }

    void endInsert()
    {
        if (!m_inInsert)
            return;
        m_out.put(";\n");
        m_inInsert = false;
    }

    static constexpr qsizetype kPageBytes = 4 * 1024 * 1024;

    MYSQL *m_mysql;
    const store::ClientApi &m_api;
    ScriptOut &m_out;
    QByteArray m_table;
    std::vector<QByteArray> m_keyColumns;
    std::vector<QByteArray> m_names;
    std::vector<Kind> m_kinds;
    std::vector<int> m_keyIndexes;
    QByteArray m_insertHead;
    store::JobControl *m_job;
    qint64 &m_done;
    QByteArray m_row;
    bool m_inInsert = false;
    qsizetype m_statementSize = 0;
};

// The columns that name one row: the primary key, else a unique key over NOT NULL columns.
std::vector<QByteArray> rowKey(store::Connection &connection, const QString &table)
{
    store::Result keys = connection.query(QStringLiteral("SHOW KEYS FROM ") + store::Connection::quoteIdentifier(table));
    const int nonUnique = keys.columnIndex(QStringLiteral("Non_unique"));
    const int keyName = keys.columnIndex(QStringLiteral("Key_name"));
    const int column = keys.columnIndex(QStringLiteral("Column_name"));
    const int nullable = keys.columnIndex(QStringLiteral("Null"));
    struct Key
    {
        QString name;
        std::vector<QByteArray> columns;
        bool usable = true;
    };
    std::vector<Key> unique;
    while (keys.next()) {
        if (keys.integer(nonUnique) != 0)
            continue;
        const QString name = keys.text(keyName);
        if (unique.empty() || unique.back().name != name)
            unique.push_back({name, {}, true});
        unique.back().columns.push_back(identifier(keys.text(column)));
        if (!keys.text(nullable).isEmpty())
            unique.back().usable = false;
    }
    for (const Key &k : unique)
        if (k.name == QLatin1String("PRIMARY"))
            return k.columns;
    for (const Key &k : unique)
        if (k.usable)
            return k.columns;
    return {};
}

} // namespace

QByteArray portableTableDefinition(const QByteArray &createTable)
{
    // The table options follow the parenthesis that closes the column list.
    qsizetype depth = 0, end = -1;
    char quote = 0;
    for (qsizetype i = 0; i < createTable.size() && end < 0; ++i) {
        const char c = createTable[i];
        if (quote) {
            if (c == '\\' && quote != '`')
                ++i;
            else if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"' || c == '`') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            end = i + 1;
        }
    }
    if (end < 0)
        return createTable;
    static const QRegularExpression engineOptions(
        QStringLiteral("\\s*\\b(ENGINE|ROW_FORMAT|PAGE_CHECKSUM|TRANSACTIONAL|PAGE_COMPRESSED|PAGE_COMPRESSION_LEVEL)"
                       "\\s*=\\s*\\w+"),
        QRegularExpression::CaseInsensitiveOption);
    // The options are looked for with quoted texts blanked out (a comment may say "ENGINE="),
    // then cut from the definition as it was. Latin-1 keeps every byte in its place.
    const QByteArray tail = createTable.mid(end);
    QByteArray masked = tail;
    quote = 0;
    for (qsizetype i = 0; i < masked.size(); ++i) {
        const char c = masked[i];
        if (quote) {
            if (c == '\\' && quote != '`' && i + 1 < masked.size())
                masked[++i] = '_';
            else if (c == quote)
                quote = 0;
            if (quote)
                masked[i] = '_';
        } else if (c == '\'' || c == '"' || c == '`') {
            quote = c;
        }
    }
    QByteArray kept = createTable.left(end);
    qsizetype from = 0;
    auto matches = engineOptions.globalMatch(QString::fromLatin1(masked));
    while (matches.hasNext()) {
        const QRegularExpressionMatch m = matches.next();
        kept += tail.mid(from, m.capturedStart() - from);
        from = m.capturedEnd();
    }
    return kept + tail.mid(from);
}

namespace {

// The bytes the tables' rows take on the server: what a backup will read.
qint64 tableBytes(store::Connection &connection, const QStringList &tables)
{
    qint64 bytes = 0;
    store::Result status = connection.query(QStringLiteral("SHOW TABLE STATUS"));
    const int name = status.columnIndex(QStringLiteral("Name"));
    const int length = status.columnIndex(QStringLiteral("Data_length"));
    while (status.next())
        if (tables.contains(status.text(name)))
            bytes += status.integer(length);
    return bytes;
}

} // namespace

void writeBackup(const store::ConnectionParams &params, QIODevice &out, store::JobControl *job)
{
    store::Connection connection;
    connection.setParams(params);
    connection.connect();

    // The catalogue's tables and no others: a restore takes nothing else.
    QStringList tables;
    {
        store::Result list = connection.query(QStringLiteral("SHOW FULL TABLES"));
        while (list.next())
            if (list.text(1) == QLatin1String("BASE TABLE") && store::catalogueTables().contains(list.text(0)))
                tables << list.text(0);
    }
    tables.sort(Qt::CaseSensitive);

    // One consistent picture when others write to a shared server; a user without the right to
    // lock still gets the backup.
    if (!tables.isEmpty()) {
        QStringList locks;
        for (const QString &t : tables)
            locks << store::Connection::quoteIdentifier(t) + QStringLiteral(" READ");
        try {
            connection.execute(QStringLiteral("LOCK TABLES ") + locks.join(QStringLiteral(", ")));
        } catch (const DbError &) {
        }
    }

    if (job)
        job->setTotal(tableBytes(connection, tables));
    qint64 done = 0;
    ScriptOut script(out);
    script.put(backupHeader());
    script.put("SET NAMES cp1251;\n"
               "SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO';\n"
               "SET FOREIGN_KEY_CHECKS = 0;\n\n");
    for (const QString &table : tables) {
        const QByteArray name = identifier(table);
        store::Result create = connection.query(QStringLiteral("SHOW CREATE TABLE ") + cp1251::decode(name));
        if (!create.next())
            throw Error(QStringLiteral("Не удается прочитать определение таблицы %1").arg(table));
        script.put("DROP TABLE IF EXISTS " + name + ";\n");
        script.put(portableTableDefinition(create.bytes(1)) + ";\n");
        TableDump(connection, script, name, rowKey(connection, table), job, done).run(connection);
    }
    script.put("SET FOREIGN_KEY_CHECKS = 1;\n");
    script.put(backupTrailer());
    script.flush();
}

void backupToFile(const store::ConnectionParams &params, const QString &path, store::JobControl *job)
{
    QSaveFile file(path);
    // The script leaves in pieces of megabytes: a buffer of the device's own would only copy them.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw Error(kNotWritten + store::lastFileError(path, store::FileAccess::Write));
    // The backup carries every text of the catalogue and the password's hash.
    store::restrictToOwner(file);
    // Stopped or failed, the file is never committed: the temporary one goes with it.
    writeBackup(params, file, job);
    if (job)
        job->checkStop();
    if (!file.commit())
        throw Error(kNotWritten + store::lastFileError(path, store::FileAccess::Write));
}

} // namespace admin
