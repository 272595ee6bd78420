/*
 * Checks a backup script line by line against the exact shape the writer produces, and hands each
 * SQL statement it accepts to a sink with the number of the line where that statement starts. feed
 * splits the incoming bytes into lines, carrying an unfinished line over to the next call, and
 * line drives a state machine: the header, three prologue statements and a blank line, then for
 * each table a DROP, a CREATE TABLE whose column lines fix the columns and each value's kind,
 * DISABLE KEYS, INSERT statements with piece or UPDATE lines between them, ENABLE KEYS and a blank
 * line, and last the epilogue and the trailer. finish must follow the last feed to refuse a text
 * that stops short or runs on. Any departure throws BackupRefused with the line number, so nothing
 * after a refused line reaches the sink.
 */
#include "admin/BackupGrammar.h"

#include "admin/Backup.h"
#include "store/Catalogue.h"
#include "store/Cp1251.h"

#include <QStringList>

#include <algorithm>
#include <cstring>

namespace admin {

// The line number is kept both inside the message, as "Строка N: …", and on its own in m_line.
BackupRefused::BackupRefused(qint64 line, const QString &what)
    : Error(QStringLiteral("Строка %1: %2").arg(line).arg(what)), m_line(line)
{}

namespace {

using Kind = BackupGrammar::Kind;

// What each byte may be where the long lines are read: one table look-up per byte.
struct ByteClasses
{
    // Upper-case only, as in the writer's table of digits; a lower-case digit stops the digits
    // there, and what follows no longer fits the line.
    bool hex[256] = {};     // the writer's hexadecimal digits
    bool plain[256] = {};   // stands as itself inside a quoted text
    bool escaped[256] = {}; // may follow a backslash inside a quoted text
    // Letters, digits and the underscore: what may continue a keyword or a type name, so that
    // "NULLABLE" is not taken for "NULL".
    bool word[256] = {};

    constexpr ByteClasses()
    {
        for (int c = '0'; c <= '9'; ++c)
            hex[c] = word[c] = true;
        for (int c = 'A'; c <= 'F'; ++c)
            hex[c] = true;
        for (int c = 'A'; c <= 'Z'; ++c)
            word[c] = word[c + 'a' - 'A'] = true;
        word[int('_')] = true;
        // Every byte but zero starts as plain; a zero byte is also refused for the whole line
        // before any literal is read.
        for (int c = 1; c < 256; ++c)
            plain[c] = true;
        // What the client library's escaping never leaves bare.
        for (const char c : {'\n', '\r', '\'', '"', '\\', '\x1a'})
            plain[static_cast<unsigned char>(c)] = false;
        // The bytes that the client library's escaping puts after a backslash: 0, n, r and Z for
        // the zero byte, line feed, carriage return and Ctrl-Z, and the two quotes and the
        // backslash themselves.
        for (const char c : {'0', 'n', 'r', '\\', '\'', '"', 'Z'})
            escaped[static_cast<unsigned char>(c)] = true;
    }
};
constexpr ByteClasses kBytes;

// Windows-1251 bytes above 0x7F would be negative as a signed char; the cast keeps every look-up
// within the 256 entries.
unsigned char byteAt(const char *p) { return static_cast<unsigned char>(*p); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool startsWith(const char *p, const char *end, QByteArrayView prefix)
{
    return end - p >= prefix.size() && std::memcmp(p, prefix.data(), size_t(prefix.size())) == 0;
}

// Unlike startsWith, the whole range must be the text: "SET NAMES cp1251;x" does not equal the
// prologue line.
bool equals(const char *p, const char *end, QByteArrayView text)
{
    return end - p == text.size() && std::memcmp(p, text.data(), size_t(text.size())) == 0;
}

// The text at p as a message shows what was found there.
QString found(const char *p, const char *end)
{
    // At most 40 bytes are shown, control bytes turned into spaces so the message stays on one
    // line, with an ellipsis when more followed.
    constexpr qsizetype kShown = 40;
    QString text = cp1251::decode(p, std::min<qsizetype>(end - p, kShown));
    for (QChar &c : text)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    return QStringLiteral("«%1%2»").arg(text, end - p > kShown ? QStringLiteral("…") : QString());
}

QString notABackup(const char *p, const char *end)
{
    return QStringLiteral("файл не является резервной копией каталога: %1").arg(found(p, end));
}
QString command(const char *p, const char *end) { return QStringLiteral("недопустимая команда %1").arg(found(p, end)); }
QString value(const char *p, const char *end) { return QStringLiteral("недопустимое значение %1").arg(found(p, end)); }
QString definition(const char *p, const char *end)
{
    return QStringLiteral("недопустимое определение таблицы %1").arg(found(p, end));
}

// ---------------------------------------------------------------- literals

// A quoted text from p (at its opening quote); the position after it, or nullptr. The backslash
// escapes are the client library's. A table definition doubles a quote inside a text; the rows
// never do.
const char *quoted(const char *p, const char *end, bool doubledQuote)
{
    // With doubledQuote, 'it''s' is one text ending after its last quote; without it the same
    // bytes end at the second quote, leaving "s'" where the caller expects a comma.
    if (p == end || *p != '\'')
        return nullptr;
    for (++p; p < end; ++p) {
        const unsigned char c = byteAt(p);
        if (kBytes.plain[c])
            continue;
        if (c == '\\') {
            // A backslash must be followed by one of the escape letters; a backslash at the line's
            // end leaves the text unfinished.
            if (++p == end || !kBytes.escaped[byteAt(p)])
                return nullptr;
        } else if (c == '\'') {
            if (!doubledQuote || p + 1 == end || p[1] != '\'')
                return p + 1;
            ++p;
        } else if (c != '"' && c != '\x1a') {
            // Line feed, carriage return and the zero byte may never stand bare; a bare double
            // quote or Ctrl-Z only in a definition's text.
            return nullptr;
        } else if (!doubledQuote) {
            return nullptr; // the rows have them escaped
        }
    }
    // No closing quote before the line's end: the text is unfinished on this line.
    return nullptr;
}

// A decimal number as the server writes one: "-12", "3.25", "1.5e-7".
const char *number(const char *p, const char *end)
{
    if (p < end && *p == '-')
        ++p;
    const auto digits = [&] {
        const char *from = p;
        while (p < end && isDigit(*p))
            ++p;
        return p > from;
    };
    if (!digits())
        return nullptr;
    // A point needs digits after it: "3.25" passes, while "3." and "1.e5" are refused; the comma
    // expression steps over the point before counting.
    if (p < end && *p == '.' && (++p, !digits()))
        return nullptr;
    // After an exponent letter a sign is optional but at least one digit is required: "1.5e-7"
    // passes, "1.5e" does not.
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        if (!digits())
            return nullptr;
    }
    return p;
}

// "0x" and an even number of upper-case hexadecimal digits.
const char *hexadecimal(const char *p, const char *end)
{
    if (!startsWith(p, end, "0x"))
        return nullptr;
    const char *from = p += 2;
    while (p < end && kBytes.hex[byteAt(p)])
        ++p;
    // No digits or an odd count of them is refused: "0x" alone and "0xABC" both give nullptr.
    return p > from && (p - from) % 2 == 0 ? p : nullptr;
}

// The same name the writer gives a column's session variable, numbered by the column's place in
// the table.
QByteArray pieceVariable(size_t column) { return "@piece" + QByteArray::number(qulonglong(column)); }

// A value that is not NULL, as the writer writes a column of that kind.
const char *literal(const char *p, const char *end, Kind kind)
{
    switch (kind) {
    case Kind::Number:
        return number(p, end);
    case Kind::Text:
        return quoted(p, end, false);
    case Kind::Binary:
        // The writer writes an empty binary value as '' and every other one in hexadecimal, so
        // only those two forms are taken.
        return startsWith(p, end, "''") ? p + 2 : hexadecimal(p, end);
    }
    return nullptr;
}

// One value of a row: a literal, NULL, or the variable that gathered a large value in pieces.
const char *rowValue(const char *p, const char *end, Kind kind, size_t column)
{
    // NULL is taken for a column of any kind, checked before the kind's own literal.
    if (startsWith(p, end, "NULL"))
        return p + 4;
    // A variable stands only in a binary column and only with that column's own number: in column
    // 3, "@piece3" passes and "@piece4" is refused.
    if (kind == Kind::Binary && p < end && *p == '@') {
        const QByteArray piece = pieceVariable(column);
        return startsWith(p, end, piece) ? p + piece.size() : nullptr;
    }
    return literal(p, end, kind);
}

// A name between backticks (a backtick inside doubled); the position after it, or nullptr.
const char *identifier(const char *p, const char *end)
{
    if (p == end || *p != '`')
        return nullptr;
    const char *const first = ++p;
    for (; p < end; ++p) {
        if (*p != '`')
            continue;
        // A doubled backtick stays inside the name: `a``b` is one name of four bytes between the
        // outer backticks, while `` with nothing inside is refused.
        if (p + 1 < end && p[1] == '`')
            ++p;
        else
            return p > first ? p + 1 : nullptr;
    }
    return nullptr;
}

// ---------------------------------------------------------------- table definitions

// The column types a catalogue table may have, with the way the writer writes their values.
struct ColumnType
{
    const char *name;
    Kind kind;
    // With 2, "decimal(10,2)" passes; with 0, a type such as "longblob" takes no parentheses at
    // all, since the first number already passes the count.
    int sizes; // how many numbers may follow in parentheses
};
// The kind decides how a row's value is read: bit, binary and blob types in hexadecimal or as '',
// dates and times quoted like texts.
constexpr ColumnType kColumnTypes[] = {
    {"tinyint", Kind::Number, 1},   {"smallint", Kind::Number, 1},  {"mediumint", Kind::Number, 1},
    {"int", Kind::Number, 1},       {"integer", Kind::Number, 1},   {"bigint", Kind::Number, 1},
    {"decimal", Kind::Number, 2},   {"numeric", Kind::Number, 2},   {"float", Kind::Number, 2},
    {"double", Kind::Number, 2},    {"year", Kind::Number, 1},      {"bit", Kind::Binary, 1},
    {"binary", Kind::Binary, 1},    {"varbinary", Kind::Binary, 1}, {"tinyblob", Kind::Binary, 0},
    {"blob", Kind::Binary, 1},      {"mediumblob", Kind::Binary, 0}, {"longblob", Kind::Binary, 0},
    {"char", Kind::Text, 1},        {"varchar", Kind::Text, 1},     {"tinytext", Kind::Text, 0},
    {"text", Kind::Text, 1},        {"mediumtext", Kind::Text, 0},  {"longtext", Kind::Text, 0},
    {"date", Kind::Text, 0},        {"datetime", Kind::Text, 1},    {"time", Kind::Text, 1},
    {"timestamp", Kind::Text, 1},
};

// The words of a line of a table definition, blanks between them.
struct Words
{
    const char *p;
    const char *end;

    bool atEnd() const { return p == end; }
    // Only spaces are skipped; a tab stays in place and fails whatever is read next.
    void blanks()
    {
        while (p < end && *p == ' ')
            ++p;
    }
    // Takes the byte and the spaces after it, so every reader below starts at the next word.
    bool take(char c)
    {
        if (p == end || *p != c)
            return false;
        ++p;
        blanks();
        return true;
    }
    // The upper-case word given, in any letter case.
    bool keyword(const char *word)
    {
        // Only the input is folded to upper case, so word must be given in upper case; a letter,
        // digit or underscore after it means a longer word and leaves p where it was.
        const char *q = p;
        for (; *word; ++word, ++q)
            if (q == end || (*q >= 'a' && *q <= 'z' ? char(*q - 'a' + 'A') : *q) != *word)
                return false;
        if (q < end && kBytes.word[byteAt(q)])
            return false;
        p = q;
        blanks();
        return true;
    }
    QByteArray word()
    {
        const char *from = p;
        while (p < end && kBytes.word[byteAt(p)])
            ++p;
        // Lower-cased so a type matches kColumnTypes in any letter case; an empty result means no
        // word stood there, and callers treat that as failure.
        QByteArray w = QByteArray(from, p - from).toLower();
        blanks();
        return w;
    }
    // Runs one of the literal readers at p and on success moves past the literal and its spaces;
    // on failure p stays, so another reader can be tried next.
    bool by(const char *(*read)(const char *, const char *))
    {
        const char *after = read(p, end);
        if (!after)
            return false;
        p = after;
        blanks();
        return true;
    }
    // Definitions double a quote inside a text, so texts here are read with doubledQuote set.
    bool text() { return by([](const char *b, const char *e) { return quoted(b, e, true); }); }
    bool name() { return by(identifier); }
    bool decimal() { return by(number); }
};

// "CURRENT_TIMESTAMP", "current_timestamp()", "current_timestamp(3)".
bool currentTimestamp(Words &w)
{
    if (!w.keyword("CURRENT_TIMESTAMP"))
        return false;
    // Without parentheses the word alone is enough; with them, an optional precision and then the
    // closing parenthesis must follow.
    if (!w.take('('))
        return true;
    w.decimal();
    return w.take(')');
}

bool columnAttributes(Words &w)
{
    // Attributes are read up to the comma that ends the column or the line's end; each must be one
    // of the forms below, in any order and number.
    while (!w.atEnd() && *w.p != ',') {
        if (w.keyword("NOT")) {
            if (!w.keyword("NULL"))
                return false;
        } else if (w.keyword("NULL") || w.keyword("AUTO_INCREMENT") || w.keyword("UNSIGNED") || w.keyword("ZEROFILL")) {
        } else if (w.keyword("CHARACTER")) {
            if (!w.keyword("SET") || w.word().isEmpty())
                return false;
        } else if (w.keyword("COLLATE")) {
            if (w.word().isEmpty())
                return false;
        } else if (w.keyword("DEFAULT")) {
            // A default must be NULL, a quoted text, a number or the current timestamp; any
            // expression is refused.
            if (!w.keyword("NULL") && !w.text() && !w.decimal() && !currentTimestamp(w))
                return false;
        } else if (w.keyword("ON")) {
            if (!w.keyword("UPDATE") || !currentTimestamp(w))
                return false;
        } else if (w.keyword("COMMENT")) {
            if (!w.text())
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// "(`a`,`b`(10))" and what may follow the key's columns.
bool keyColumns(Words &w)
{
    if (!w.take('('))
        return false;
    do {
        if (!w.name())
            return false;
        // A prefix length, as in `b`(10), must be a single number in parentheses.
        if (w.take('(') && !(w.decimal() && w.take(')')))
            return false;
        if (!w.keyword("ASC"))
            w.keyword("DESC");
    } while (w.take(','));
    if (!w.take(')'))
        return false;
    // USING is optional, but once present it must name BTREE or HASH.
    if (w.keyword("USING") && !w.keyword("BTREE") && !w.keyword("HASH"))
        return false;
    if (w.keyword("COMMENT") && !w.text())
        return false;
    return true;
}

bool tableOption(Words &w)
{
    // DEFAULT is allowed only before the character set and collation options; before any other
    // option the option is refused.
    const bool isDefault = w.keyword("DEFAULT");
    if (w.keyword("CHARSET") || (w.keyword("CHARACTER") && w.keyword("SET")) || w.keyword("COLLATE"))
        return w.take('=') && !w.word().isEmpty();
    if (isDefault)
        return false;
    if (w.keyword("COMMENT"))
        return w.take('=') && w.text();
    // Each of these takes "= number"; ENGINE, ROW_FORMAT and the like are not listed, so a
    // definition that still carries them is refused.
    for (const char *numeric : {"AUTO_INCREMENT", "CHECKSUM", "PACK_KEYS", "DELAY_KEY_WRITE", "STATS_PERSISTENT",
                                "STATS_AUTO_RECALC", "STATS_SAMPLE_PAGES", "KEY_BLOCK_SIZE", "MIN_ROWS", "MAX_ROWS",
                                "AVG_ROW_LENGTH"})
        if (w.keyword(numeric))
            return w.take('=') && w.decimal();
    return false;
}

const QList<QByteArray> &catalogueTableNames()
{
    // Built once, on first use, in the form the script spells them: in backticks and as bytes, so
    // they compare directly with what identifier reads.
    static const QList<QByteArray> names = [] {
        QList<QByteArray> quoted;
        for (const QString &t : store::catalogueTables())
            quoted << '`' + t.toLatin1() + '`';
        return quoted;
    }();
    return names;
}

// The three statements the writer puts after the header, in this order; the blank line after them
// is checked in State::Blank.
const QByteArray kPrologue[] = {"SET NAMES cp1251;", "SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO';",
                                "SET FOREIGN_KEY_CHECKS = 0;"};
const QByteArray kEpilogue = "SET FOREIGN_KEY_CHECKS = 1;";

// Drops the last byte, the line end that the header and trailer carry but a line split at '\n'
// lacks.
QByteArray withoutLineEnd(const QByteArray &line) { return line.chopped(1); }

} // namespace

// ---------------------------------------------------------------- reading the lines

BackupGrammar::BackupGrammar(Sink sink) : m_sink(std::move(sink)) {}

// Every refusal goes through here, so the exception always carries the number of the line being
// read.
void BackupGrammar::refuse(const QString &what) const { throw BackupRefused(m_line, what); }

void BackupGrammar::feed(QByteArrayView bytes)
{
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    while (p < end) {
        // Each complete line is handed to line without its '\n'; a line begun in an earlier call
        // is first completed in m_partial.
        const char *lineEnd = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!lineEnd) {
            // An unfinished line is refused as soon as it grows past kLongestLine, without waiting
            // for its end; m_line is raised first because line has not counted it yet.
            if (m_partial.size() + (end - p) > kLongestLine) {
                ++m_line;
                refuse(QStringLiteral("строка длиннее %1 байт").arg(kLongestLine));
            }
            m_partial.append(p, end - p);
            return;
        }
        if (m_partial.isEmpty()) {
            // The usual case reads the line straight out of bytes, with no copy.
            line(p, lineEnd);
        } else {
            m_partial.append(p, lineEnd - p);
            line(m_partial.constBegin(), m_partial.constEnd());
            // resize(0) keeps the buffer's room for the next split line.
            m_partial.resize(0);
        }
        p = lineEnd + 1;
    }
}

void BackupGrammar::finish()
{
    // A whole backup ends with the trailer and its line end, leaving State::End and nothing
    // pending.
    if (m_state == State::End && m_partial.isEmpty())
        return;
    // The last line read, or one that lacks its line end.
    ++m_line;
    const char *begin = m_partial.constBegin();
    const char *end = m_partial.constEnd();
    // In order: text after the trailer, an empty file, a first line that is not the header, and
    // otherwise a script cut short; a file holding only the header without its line end reaches
    // the last.
    if (m_state == State::End)
        refuse(QStringLiteral("текст после последней строки резервной копии: %1").arg(found(begin, end)));
    if (m_state == State::Header && begin == end)
        refuse(QStringLiteral("файл пуст"));
    if (m_state == State::Header && !equals(begin, end, withoutLineEnd(backupHeader())))
        refuse(notABackup(begin, end));
    refuse(QStringLiteral("файл кончается раньше последней строки резервной копии: он обрезан"));
}

void BackupGrammar::statement(const char *begin, const char *end)
{
    // Without a sink the grammar only checks the lines; nothing is gathered.
    if (!m_sink)
        return;
    // Callers pass only lines already checked to end in ';', so dropping the last byte leaves the
    // statement without its semicolon.
    const char *body = end - 1; // the semicolon stays out
    // No earlier lines gathered: the statement is this one line, and the sink sees it in place,
    // numbered by the current line.
    if (m_statementLine == 0) {
        m_sink(QByteArrayView(begin, body - begin), m_line);
        return;
    }
    m_statement += '\n';
    m_statement.append(begin, body - begin);
    m_sink(m_statement, m_statementLine);
    m_statement.resize(0); // keeps its room for the next one
    m_statementLine = 0;
}

void BackupGrammar::statementLine(const char *begin, const char *end)
{
    if (!m_sink)
        return;
    // The first line of a statement records where it starts and later ones are joined after a line
    // feed; nothing reaches the sink until statement sees the last line.
    if (m_statementLine == 0)
        m_statementLine = m_line;
    else
        m_statement += '\n';
    m_statement.append(begin, end - begin);
}

void BackupGrammar::line(const char *begin, const char *end)
{
    ++m_line;
    // Checked here as well because a line that arrives whole within one feed never passes the
    // m_partial check.
    if (end - begin > kLongestLine)
        refuse(QStringLiteral("строка длиннее %1 байт").arg(kLongestLine));
    // The writer escapes every zero byte inside a value, so a bare one means the text is not the
    // writer's.
    if (std::memchr(begin, 0, size_t(end - begin)))
        refuse(QStringLiteral("нулевой байт в тексте: файл повреждён или это не резервная копия"));
    // A carriage return before the line feed is refused, not stripped.
    if (begin < end && end[-1] == '\r')
        refuse(QStringLiteral("конец строки CR LF, какого резервная копия не пишет: файл изменён после записи"));

    switch (m_state) {
    // The header is checked but not passed to the sink: it is an SQL comment, not a statement.
    case State::Header:
        if (!equals(begin, end, withoutLineEnd(backupHeader())))
            refuse(notABackup(begin, end));
        m_state = State::Prologue;
        return;
    case State::Prologue:
        // m_step counts the prologue lines seen, so each line must be the next one in kPrologue.
        if (!equals(begin, end, kPrologue[m_step]))
            refuse(command(begin, end));
        statement(begin, end);
        if (++m_step == int(std::size(kPrologue)))
            m_state = State::Blank;
        return;
    case State::Blank:
        if (begin != end)
            refuse(command(begin, end));
        m_state = State::Tables;
        return;
    case State::Tables:
        tablesLine(begin, end);
        return;
    // The CREATE TABLE line must name the table of the DROP just read; m_comma is set so that the
    // first column line is accepted.
    case State::Create:
        if (!equals(begin, end, "CREATE TABLE " + table().name + " ("))
            refuse(command(begin, end));
        statementLine(begin, end);
        m_comma = true;
        m_state = State::Body;
        return;
    case State::Body:
        bodyLine(begin, end);
        return;
    case State::DisableKeys:
        if (!equals(begin, end, "ALTER TABLE " + table().name + " DISABLE KEYS;"))
            refuse(command(begin, end));
        statement(begin, end);
        m_state = State::Rows;
        return;
    case State::Rows:
        rowsLine(begin, end);
        return;
    case State::Row:
        rowLine(begin, end);
        return;
    // The trailer is a comment as well and is not passed on.
    case State::Trailer:
        if (!equals(begin, end, withoutLineEnd(backupTrailer())))
            refuse(command(begin, end));
        m_state = State::End;
        return;
    case State::End:
        refuse(QStringLiteral("текст после последней строки резервной копии: %1").arg(found(begin, end)));
    }
}

void BackupGrammar::tablesLine(const char *begin, const char *end)
{
    // The epilogue ends the tables; every catalogue table must have appeared before it, in any
    // order.
    if (equals(begin, end, kEpilogue)) {
        for (const QByteArray &name : catalogueTableNames())
            if (std::none_of(m_tables.begin(), m_tables.end(), [&](const Table &t) { return t.name == name; }))
                refuse(QStringLiteral("в файле нет таблицы %1").arg(QString::fromLatin1(name)));
        statement(begin, end);
        m_state = State::Trailer;
        return;
    }
    const QByteArrayView drop = "DROP TABLE IF EXISTS ";
    if (!startsWith(begin, end, drop))
        refuse(command(begin, end));
    const char *name = begin + drop.size();
    const char *after = identifier(name, end);
    // An empty view when no name was read, so the checks below refuse it and show the rest of the
    // line.
    const QByteArrayView quoted(name, after ? after - name : 0);
    // Only catalogue tables, quoted exactly as the writer quotes them, with nothing after the name
    // but the semicolon.
    if (!after || !catalogueTableNames().contains(quoted) || !equals(after, end, ";"))
        refuse(QStringLiteral("недопустимое имя таблицы %1").arg(found(name, end)));
    if (std::any_of(m_tables.begin(), m_tables.end(), [&](const Table &t) { return t.name == quoted; }))
        refuse(QStringLiteral("таблица %1 встречается в файле второй раз").arg(found(name, after)));
    m_tables.push_back({quoted.toByteArray(), {}, {}, {}});
    statement(begin, end);
    m_state = State::Create;
}

void BackupGrammar::bodyLine(const char *begin, const char *end)
{
    Words w{begin, end};
    w.blanks();
    // A line starting with ')' closes the column list and carries the table options.
    if (!w.atEnd() && *w.p == ')') {
        closeLine(begin, end);
        return;
    }
    // The previous definition line ended without a comma, so no further definition may follow it.
    if (!m_comma)
        refuse(definition(begin, end));
    bool ok = false;
    // Key lines are checked for form only; they add nothing to the columns that rows are matched
    // against.
    if (w.keyword("PRIMARY")) {
        ok = w.keyword("KEY") && keyColumns(w);
    } else if (w.keyword("UNIQUE") || w.keyword("FULLTEXT")) {
        ok = (w.keyword("KEY") || w.keyword("INDEX")) && w.name() && keyColumns(w);
    } else if (w.keyword("KEY") || w.keyword("INDEX")) {
        ok = w.name() && keyColumns(w);
    } else if (const char *from = w.p; w.name()) {
        // The name read includes the spaces after it; trimming leaves the backticked name as the
        // INSERT head will spell it.
        const QByteArray name = QByteArray(from, w.p - from).trimmed();
        const QByteArray type = w.word();
        const auto known = std::find_if(std::begin(kColumnTypes), std::end(kColumnTypes),
                                        [&](const ColumnType &t) { return type == t.name; });
        ok = known != std::end(kColumnTypes);
        // Parentheses after the type may hold up to the type's count of numbers: "varchar(255)"
        // passes, while "int(11,2)" fails on the second number.
        if (ok && w.take('(')) {
            int sizes = 0;
            do
                ok = ok && ++sizes <= known->sizes && w.decimal();
            while (ok && w.take(','));
            ok = ok && w.take(')');
        }
        ok = ok && columnAttributes(w);
        if (ok) {
            // Columns are kept in definition order; rowLine reads each row's values in that order,
            // each by its column's kind.
            table().columns.push_back(name);
            table().kinds.push_back(known->kind);
        }
    }
    // Whether this line ends in a comma decides whether another definition or the closing line
    // follows.
    m_comma = w.take(',');
    // When the line parsed but text is left over, the message shows the leftover; otherwise it
    // shows the line from its start.
    if (!ok || !w.atEnd())
        refuse(definition(ok ? w.p : begin, end));
    statementLine(begin, end);
}

void BackupGrammar::closeLine(const char *begin, const char *end)
{
    // A comma before the closing line, or a table without a single column, is refused.
    if (m_comma || table().columns.empty())
        refuse(definition(begin, end));
    Words w{begin, end};
    w.blanks();
    w.take(')');
    while (!w.atEnd() && *w.p != ';')
        if (const char *from = w.p; !tableOption(w))
            refuse(definition(from, end));
    if (!equals(w.p, end, ";"))
        refuse(definition(w.p, end));

    // The INSERT head is rebuilt from the columns just read, without its line end: columns `id`
    // and `name` give "INSERT INTO `t` (`id`,`name`) VALUES".
    Table &t = table();
    t.insertHead = "INSERT INTO " + t.name + " (";
    for (size_t c = 0; c < t.columns.size(); ++c)
        t.insertHead += (c ? "," : "") + t.columns[c];
    t.insertHead += ") VALUES";
    statement(begin, end);
    m_state = State::DisableKeys;
}

void BackupGrammar::rowsLine(const char *begin, const char *end)
{
    const Table &t = table();
    // An INSERT must list every column in definition order; any other INSERT falls to the message
    // further below.
    if (equals(begin, end, t.insertHead)) {
        statementLine(begin, end);
        // The head plus its line end starts the count that rowLine compares with kStatementTarget,
        // counted the way the writer counts.
        m_statementBytes = t.insertHead.size() + 1;
        m_rows = 0;
        m_state = State::Row;
    } else if (startsWith(begin, end, "SET @piece")) {
        pieceLine(begin, end);
    } else if (startsWith(begin, end, "UPDATE ")) {
        updateLine(begin, end);
    } else if (equals(begin, end, "ALTER TABLE " + t.name + " ENABLE KEYS;")) {
        statement(begin, end);
        // ENABLE KEYS is followed by a blank line before the next table's DROP or the epilogue.
        m_state = State::Blank;
    } else if (const QByteArrayView insert = "INSERT INTO "; startsWith(begin, end, insert)) {
        const char *name = begin + insert.size();
        const char *after = identifier(name, end);
        // A name followed by '.' would name a table in another database.
        if (!after || !equals(name, after, t.name) || (after < end && *after == '.'))
            refuse(QStringLiteral("недопустимое имя таблицы %1").arg(found(name, end)));
        refuse(QStringLiteral("столбцы не совпадают с определением таблицы: %1").arg(found(after, end)));
    } else {
        refuse(command(begin, end));
    }
}

void BackupGrammar::rowLine(const char *begin, const char *end)
{
    const Table &t = table();
    const char *p = begin;
    // A row stands on one line: '(' and one value per column with commas between, then ')' and
    // exactly one ',' or ';'.
    if (p == end || *p != '(')
        refuse(value(p, end));
    ++p;
    for (size_t c = 0; c < t.columns.size(); ++c) {
        if (c) {
            // A ')' where a comma is needed means the row ran out of values early.
            if (p == end || *p != ',')
                refuse(p < end && *p == ')' ? QStringLiteral("в строке меньше значений, чем столбцов в таблице")
                                            : value(p, end));
            ++p;
        }
        const char *after = rowValue(p, end, t.kinds[c], c);
        if (!after)
            refuse(value(p, end));
        p = after;
    }
    if (p < end && *p == ',')
        refuse(QStringLiteral("в строке больше значений, чем столбцов в таблице"));
    if (p == end || *p != ')')
        refuse(value(p, end));
    ++p;
    // ',' means more rows of this INSERT follow, and ';' ends it.
    if (end - p != 1 || (*p != ',' && *p != ';'))
        refuse(command(p, end));

    ++m_rows;
    // Counted like the writer: the row, its ',' or ';', and the line end; after a 1000-byte head,
    // a 100-byte row line brings the count to 1101 + 101 = 1202.
    m_statementBytes += end - begin + 1;
    // The writer starts a new INSERT before one of several rows would pass its target.
    if (m_rows > 1 && m_statementBytes > kStatementTarget)
        refuse(QStringLiteral("оператор INSERT длиннее %1 байт").arg(kStatementTarget));
    if (*p == ',') {
        statementLine(begin, end);
    } else {
        statement(begin, end);
        m_state = State::Rows;
    }
}

// "SET @pieceN=0x…;", "SET @pieceN=CONCAT(@pieceN,0x…);", "SET @pieceN=NULL;" where N is the
// number of a binary column of the table.
void BackupGrammar::pieceLine(const char *begin, const char *end)
{
    const Table &t = table();
    // begin + 4 steps over "SET ", which rowsLine matched together with the variable's start.
    const char *p = begin + 4; // at "@piece"
    size_t column = 0;
    // Matching the variable together with its '=' keeps "@piece1=" from matching the line of
    // @piece12.
    for (; column < t.columns.size(); ++column)
        if (t.kinds[column] == Kind::Binary && startsWith(p, end, pieceVariable(column) + '='))
            break;
    // No binary column has this number, so the variable cannot belong to the table.
    if (column == t.columns.size())
        refuse(command(begin, end));
    const QByteArray variable = pieceVariable(column);
    p += variable.size() + 1;
    const QByteArray concat = "CONCAT(" + variable + ',';
    const bool more = startsWith(p, end, concat);
    if (more)
        p += concat.size();
    // Clearing the variable is the only form without a value; "CONCAT(@pieceN,NULL)" fails the
    // hexadecimal read below.
    if (!more && equals(p, end, "NULL;")) {
        statement(begin, end);
        return;
    }
    const char *after = hexadecimal(p, end);
    if (!after)
        refuse(value(p, end));
    // The CONCAT form must close its parenthesis before the semicolon.
    if (!equals(after, end, more ? ");" : ";"))
        refuse(command(after, end));
    statement(begin, end);
}

// The first versions' way with a large value: its row inserted with the first piece, then
// "UPDATE `t` SET `c`=CONCAT(`c`,0x…) WHERE `k`=v AND `k2`=v2;" for each further piece.
void BackupGrammar::updateLine(const char *begin, const char *end)
{
    const Table &t = table();
    // Reads a backticked name at p and moves p past it; a name that is not among the table's
    // columns refuses the line.
    const auto columnAt = [&](const char *&p) -> size_t {
        const char *after = identifier(p, end);
        const auto at = after ? std::find(t.columns.begin(), t.columns.end(), QByteArrayView(p, after - p))
                              : t.columns.end();
        if (at == t.columns.end())
            refuse(command(p, end));
        p = after;
        return size_t(at - t.columns.begin());
    };
    const QByteArray head = "UPDATE " + t.name + " SET ";
    // The table is named in the message only when a valid but different name stands after "UPDATE
    // ", which begin + 7 skips.
    if (!startsWith(begin, end, head)) {
        const char *name = begin + 7;
        const char *after = identifier(name, end);
        refuse(after && !equals(name, after, t.name) ? QStringLiteral("недопустимое имя таблицы %1").arg(found(name, end))
                                                     : command(begin, end));
    }
    const char *p = begin + head.size();
    const char *name = p;
    const size_t column = columnAt(p);
    const QByteArray concat = "=CONCAT(" + QByteArray(name, p - name) + ',';
    // Only a binary column is grown by CONCAT, and it must be the same column on both sides of
    // '='.
    if (t.kinds[column] != Kind::Binary || !startsWith(p, end, concat))
        refuse(command(name, end));
    // The piece must be hexadecimal and be followed by the WHERE clause.
    p = hexadecimal(p + concat.size(), end);
    if (!p || !startsWith(p, end, ") WHERE "))
        refuse(command(begin, end));
    p += 8;
    // Key columns follow, joined by " AND ", each compared by '=' with a literal of its kind;
    // literal reads no NULL, so a NULL key is refused.
    for (bool first = true;; first = false) {
        if (!first) {
            if (!startsWith(p, end, " AND "))
                break;
            p += 5;
        }
        const size_t key = columnAt(p);
        if (p == end || *p++ != '=')
            refuse(command(begin, end));
        const char *after = literal(p, end, t.kinds[key]);
        if (!after)
            refuse(value(p, end));
        p = after;
    }
    if (!equals(p, end, ";"))
        refuse(command(p, end));
    statement(begin, end);
}

void checkBackup(QByteArrayView bytes)
{
    // The whole text goes in at once; finish is needed because feed alone cannot tell a complete
    // script from one cut short.
    BackupGrammar grammar;
    grammar.feed(bytes);
    grammar.finish();
}

} // namespace admin
