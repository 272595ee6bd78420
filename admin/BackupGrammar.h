#pragma once

#include "store/Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <vector>

namespace admin {

// The first thing in a file that our backup writer never puts there: the line it stands on and
// what was found there, as the user reads it («Строка 12: недопустимая команда «GRANT ALL …»»).
class BackupRefused : public Error
{
public:
    BackupRefused(qint64 line, const QString &what);
    qint64 line() const noexcept { return m_line; }

private:
    qint64 m_line;
};

// Reads a file as the backup writer writes it, and as nothing else. Line by line: the first line;
// the three SET statements that open it; for each catalogue table once, "DROP TABLE IF EXISTS",
// "CREATE TABLE" with plain columns and keys, "ALTER TABLE … DISABLE KEYS", INSERTs whose rows
// hold literals of each column's kind, the session variables that gather a large value in
// pieces (and the "UPDATE … CONCAT" pieces that the first versions wrote instead), "ALTER TABLE
// … ENABLE KEYS"; the closing SET statement; the last line. Every table name is one of the
// catalogue's, unqualified; no comment, no other statement, no NUL byte, no line longer than
// kLongestLine. Anything else, and a file that stops before its last line, throws
// BackupRefused: a file read whole by this grammar before any of it runs can change nothing but
// the tables of the database it runs in.
class BackupGrammar
{
public:
    // Takes each statement, without its semicolon, once its last line has been read and
    // checked; firstLine is the line it begins on.
    using Sink = std::function<void(QByteArrayView statement, qint64 firstLine)>;

    explicit BackupGrammar(Sink sink = {});

    // The next bytes of the file, in pieces of any size.
    void feed(QByteArrayView bytes);
    // The end of the file.
    void finish();

    enum class Kind { Number, Text, Binary };

private:
    enum class State { Header, Prologue, Blank, Tables, Create, Body, DisableKeys, Rows, Row, Trailer, End };

    struct Table
    {
        QByteArray name; // between backticks, as it stands in the file
        std::vector<QByteArray> columns;
        std::vector<Kind> kinds;
        QByteArray insertHead;
    };

    void line(const char *begin, const char *end);
    void tablesLine(const char *begin, const char *end);
    void bodyLine(const char *begin, const char *end);
    void closeLine(const char *begin, const char *end);
    void rowsLine(const char *begin, const char *end);
    void rowLine(const char *begin, const char *end);
    void pieceLine(const char *begin, const char *end);
    void updateLine(const char *begin, const char *end);

    // A statement of one line, or the last line of a longer one, goes to the sink.
    void statement(const char *begin, const char *end);
    // A line of a statement of several lines.
    void statementLine(const char *begin, const char *end);
    Table &table() { return m_tables.back(); }
    [[noreturn]] void refuse(const QString &what) const;

    Sink m_sink;
    State m_state = State::Header;
    int m_step = 0;
    qint64 m_line = 0;
    QByteArray m_partial;   // a line whose end has not come yet
    QByteArray m_statement; // the lines of a statement not yet ended (only with a sink)
    qint64 m_statementLine = 0;
    qsizetype m_statementBytes = 0;
    int m_rows = 0;
    bool m_comma = true; // the table definition's last line ended with a comma
    std::vector<Table> m_tables;
};

// Checks a whole backup held in memory; throws BackupRefused.
void checkBackup(QByteArrayView bytes);

} // namespace admin
