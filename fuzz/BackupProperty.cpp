// The check of the backup grammar, the restore's only reader of backups: it reads a file alike
// whether the file comes whole or in pieces, hands on nothing from a line it refuses, and what it
// accepts is, token by token as the server reads it, only what the backup writer writes.
#include "fuzz/PropertyKit.h"

#include "admin/Backup.h"
#include "admin/BackupGrammar.h"
#include "store/Catalogue.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace fuzz {
namespace {

struct Statement
{
    QByteArray text;
    qint64 line;
    bool operator==(const Statement &) const = default;
};

// What one reading of a file gave: the statements handed on, then the refusal if there was one.
struct Reading
{
    std::vector<Statement> statements;
    bool refused = false;
    qint64 line = 0;
    QString message;
};

// Reads bytes through the grammar in pieces of 1 to `most` bytes, the sizes varying from piece
// to piece (as a pipe or a slow disk gives them); `most` 0 feeds the file whole.
Reading readInPieces(const QByteArray &bytes, qsizetype most)
{
    Reading r;
    admin::BackupGrammar grammar([&](QByteArrayView s, qint64 line) { r.statements.push_back({s.toByteArray(), line}); });
    try {
        int pieces = 0;
        for (qsizetype pos = 0; pos < bytes.size(); ++pieces) {
            const qsizetype size = most ? 1 + (bytes.size() + 7 * qsizetype(pieces)) % most : bytes.size();
            const qsizetype n = std::min(size, bytes.size() - pos);
            grammar.feed(QByteArrayView(bytes).sliced(pos, n));
            pos += n;
        }
        grammar.finish();
    } catch (const admin::BackupRefused &e) {
        r.refused = true;
        r.line = e.line();
        r.message = e.message();
    }
    return r;
}

QString describe(const Reading &r)
{
    return QStringLiteral("%1 statements, %2").arg(r.statements.size()).arg(r.refused ? r.message : QStringLiteral("accepted"));
}

// ---------------------------------------------------------------- the server's tokens

// A token of a statement as MariaDB reads it (backslash escapes on, no ANSI quotes: the
// backup's own SET statements leave the mode so).
struct Token
{
    enum Kind { Word, Name, Text, Number, Hex, Variable, Symbol } kind;
    QByteArray text; // a Word upper-cased; a Name without its backticks
};

bool wordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
           || static_cast<unsigned char>(c) >= 0x80;
}
bool digit(char c) { return c >= '0' && c <= '9'; }

// The tokens of one statement. Anything the writer never puts between tokens, and which could
// make the server read more than the grammar saw (a comment, executable or not; a second
// statement; a string in double quotes; a system variable), breaks the property.
std::vector<Token> serverTokens(const QByteArray &sql)
{
    std::vector<Token> out;
    const qsizetype n = sql.size();
    const auto at = [&](qsizetype k) { return k < n ? sql[k] : '\0'; };
    const auto broken = [&](qsizetype i, const char *what) {
        throw Broken(QStringLiteral("the grammar let through %1 at «%2» in «%3»")
                         .arg(QLatin1String(what), shownBytes(sql.mid(i, 40)), shownBytes(sql.left(120))));
    };
    for (qsizetype i = 0; i < n;) {
        const char c = sql[i];
        const qsizetype start = i;
        const size_t before = out.size();
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
        } else if (c == '#' || (c == '-' && at(i + 1) == '-') || (c == '/' && at(i + 1) == '*')) {
            broken(i, "a comment");
        } else if (c == ';') {
            broken(i, "a second statement");
        } else if (c == '"') {
            broken(i, "a string in double quotes");
        } else if (c == '\'' || c == '`') {
            // A doubled quote stands for itself; a backslash escapes the next byte in a string,
            // never in a name.
            for (++i;; ++i) {
                if (i >= n)
                    broken(start, c == '`' ? "an unclosed name" : "an unclosed string");
                if (c == '\'' && sql[i] == '\\')
                    ++i;
                else if (sql[i] == c && at(i + 1) == c)
                    ++i;
                else if (sql[i] == c)
                    break;
            }
            ++i;
            out.push_back({c == '`' ? Token::Name : Token::Text, sql.mid(start + 1, i - start - 2)});
        } else if (c == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X')) {
            for (i += 2; i < n && std::isxdigit(static_cast<unsigned char>(sql[i])); ++i) {
            }
            out.push_back({Token::Hex, sql.mid(start, i - start)});
        } else if (digit(c)) {
            while (i < n && digit(sql[i]))
                ++i;
            if (at(i) == '.')
                for (++i; i < n && digit(sql[i]); ++i) {
                }
            if ((at(i) == 'e' || at(i) == 'E') && (digit(at(i + 1)) || ((at(i + 1) == '-' || at(i + 1) == '+') && digit(at(i + 2)))))
                for (i += 2; i < n && digit(sql[i]); ++i) {
                }
            out.push_back({Token::Number, sql.mid(start, i - start)});
        } else if (c == '@') {
            if (at(i + 1) == '@')
                broken(i, "a system variable");
            for (++i; i < n && wordByte(sql[i]); ++i) {
            }
            out.push_back({Token::Variable, sql.mid(start, i - start)});
        } else if (wordByte(c)) {
            while (i < n && wordByte(sql[i]))
                ++i;
            out.push_back({Token::Word, sql.mid(start, i - start).toUpper()});
        } else if (QByteArrayView("(),=-+").contains(c)) {
            ++i;
            out.push_back({Token::Symbol, QByteArray(1, c)});
        } else {
            broken(i, "a character the writer never writes between tokens");
        }
        // The server reads a number run into letters ("1e", "0x1G") as a name.
        if (out.size() > before && (out.back().kind == Token::Number || out.back().kind == Token::Hex) && i < n
            && wordByte(sql[i]))
            broken(start, "a number run into a word");
    }
    return out;
}

// ---------------------------------------------------------------- the writer's statements

// The words of a table definition as the writer copies it from the server.
const QList<QByteArray> kDefinitionWords = {
    "TINYINT", "SMALLINT", "MEDIUMINT", "INT", "INTEGER", "BIGINT", "DECIMAL", "NUMERIC", "FLOAT", "DOUBLE", "YEAR",
    "BIT", "BINARY", "VARBINARY", "TINYBLOB", "BLOB", "MEDIUMBLOB", "LONGBLOB", "CHAR", "VARCHAR", "TINYTEXT", "TEXT",
    "MEDIUMTEXT", "LONGTEXT", "DATE", "DATETIME", "TIME", "TIMESTAMP", "NOT", "NULL", "AUTO_INCREMENT", "UNSIGNED",
    "ZEROFILL", "CHARACTER", "DEFAULT", "ON", "UPDATE", "CURRENT_TIMESTAMP", "COMMENT", "PRIMARY", "KEY", "UNIQUE", "FULLTEXT",
    "INDEX", "ASC", "DESC", "USING", "BTREE", "HASH", "CHECKSUM", "PACK_KEYS", "DELAY_KEY_WRITE", "STATS_PERSISTENT",
    "STATS_AUTO_RECALC", "STATS_SAMPLE_PAGES", "KEY_BLOCK_SIZE", "MIN_ROWS", "MAX_ROWS", "AVG_ROW_LENGTH"};
// Words followed by the name of a character set or a collation.
const QList<QByteArray> kCharsetWords = {"CHARSET", "SET", "COLLATE"};

bool isWord(const Token &t, QByteArrayView word) { return t.kind == Token::Word && t.text == word; }
bool isSymbol(const Token &t, char c) { return t.kind == Token::Symbol && t.text.size() == 1 && t.text[0] == c; }
bool isPieceVariable(const Token &t)
{
    return t.kind == Token::Variable && t.text.startsWith("@piece") && t.text.size() > 6
           && std::all_of(t.text.begin() + 6, t.text.end(), digit);
}
bool isValue(const Token &t)
{
    return t.kind == Token::Text || t.kind == Token::Number || t.kind == Token::Hex || isWord(t, "NULL") || isSymbol(t, '-')
           || isSymbol(t, '+');
}

// Whether the tokens begin with these words (a Name stands for "`" in the list).
bool opens(const std::vector<Token> &t, std::initializer_list<const char *> words)
{
    size_t i = 0;
    for (const char *w : words) {
        if (i == t.size())
            return false;
        if (QByteArrayView(w) == "`" ? t[i].kind != Token::Name : !isWord(t[i], w))
            return false;
        ++i;
    }
    return true;
}

// The statement is one the backup writer writes: the fixed SET statements; DROP, CREATE, ALTER
// of a catalogue table; INSERTs of plain values into one; the large-value pieces and their
// older UPDATE form. Only catalogue tables, never qualified; no other word, no function but
// CONCAT and CURRENT_TIMESTAMP, no variable but @pieceN.
void requireWritersForm(const QByteArray &sql)
{
    static const QList<QByteArray> fixed = {"SET NAMES cp1251", "SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO'",
                                            "SET FOREIGN_KEY_CHECKS = 0", "SET FOREIGN_KEY_CHECKS = 1"};
    if (fixed.contains(sql))
        return;
    const std::vector<Token> t = serverTokens(sql);
    const auto fail = [&](const char *what) {
        throw Broken(QStringLiteral("the grammar accepted %1: «%2»").arg(QLatin1String(what), shownBytes(sql.left(160))));
    };
    const auto catalogueTable = [&](size_t i) {
        if (!store::catalogueTables().contains(QString::fromLatin1(t[i].text)))
            fail("a table outside the catalogue");
    };
    const auto onlyTokens = [&](size_t from, auto allowed) {
        for (size_t i = from; i < t.size(); ++i)
            if (!allowed(t[i]))
                fail("a token the writer never writes there");
    };
    const auto parentheses = [](const Token &x) { return isSymbol(x, '(') || isSymbol(x, ')') || isSymbol(x, ','); };

    if (opens(t, {"DROP", "TABLE", "IF", "EXISTS", "`"}) && t.size() == 5) {
        catalogueTable(4);
    } else if ((opens(t, {"ALTER", "TABLE", "`", "DISABLE", "KEYS"}) || opens(t, {"ALTER", "TABLE", "`", "ENABLE", "KEYS"}))
               && t.size() == 5) {
        catalogueTable(2);
    } else if (opens(t, {"SET"}) && t.size() > 3 && isPieceVariable(t[1]) && isSymbol(t[2], '=')) {
        onlyTokens(3, [&](const Token &x) {
            return x.kind == Token::Hex || isWord(x, "CONCAT") || isWord(x, "NULL") || parentheses(x) || (isPieceVariable(x) && x.text == t[1].text);
        });
    } else if (opens(t, {"INSERT", "INTO", "`"})) {
        catalogueTable(2);
        onlyTokens(3, [&](const Token &x) { return x.kind == Token::Name || isWord(x, "VALUES") || parentheses(x) || isValue(x) || isPieceVariable(x); });
    } else if (opens(t, {"UPDATE", "`", "SET", "`"})) {
        catalogueTable(1);
        onlyTokens(4, [&](const Token &x) {
            return x.kind == Token::Name || isWord(x, "CONCAT") || isWord(x, "WHERE") || isWord(x, "AND") || isSymbol(x, '=')
                   || parentheses(x) || isValue(x);
        });
    } else if (opens(t, {"CREATE", "TABLE", "`"})) {
        catalogueTable(2);
        for (size_t i = 3; i < t.size(); ++i) {
            const Token &x = t[i];
            if (x.kind == Token::Word && kCharsetWords.contains(x.text)) {
                // The name of a character set or collation follows, after "=" in table options.
                if (i + 1 < t.size() && isSymbol(t[i + 1], '='))
                    ++i;
                if (++i == t.size() || t[i].kind != Token::Word)
                    fail("a character set without its name");
            } else if (x.kind == Token::Word && !kDefinitionWords.contains(x.text)) {
                fail("a word the writer's table definitions never hold");
            } else if (x.kind == Token::Variable) {
                fail("a variable in a table definition");
            }
        }
    } else {
        fail("a statement the writer never writes");
    }
}

} // namespace

void checkBackupGrammar(QByteArrayView input)
{
    const QByteArray bytes = input.toByteArray();
    const Reading whole = readInPieces(bytes, 0);

    // The same statements, or the same refusal, whatever the pieces; and the same verdict from
    // the check of a whole file that hands nothing on.
    for (const qsizetype most : {qsizetype(1), qsizetype(61), qsizetype(4093)}) {
        if (most == 1 && bytes.size() > 512)
            continue; // a byte at a time only for short files, for speed
        const Reading got = readInPieces(bytes, most);
        require(got.statements == whole.statements && got.refused == whole.refused && got.line == whole.line
                    && got.message == whole.message,
                QStringLiteral("read up to %1 bytes at a time: %2; whole: %3").arg(most).arg(describe(got), describe(whole)));
    }
    try {
        admin::checkBackup(bytes);
        require(!whole.refused, QStringLiteral("the check accepts what the reading refuses: ") + whole.message);
    } catch (const admin::BackupRefused &e) {
        require(whole.refused && e.message() == whole.message,
                QStringLiteral("the check refuses with «%1», the reading: %2").arg(e.message(), describe(whole)));
    }

    if (whole.refused) {
        // Nothing from the line refused or after it has gone on to the server.
        require(whole.line >= 1 && whole.line <= bytes.count('\n') + 1,
                QStringLiteral("refused on line %1 of a file of %2 line ends").arg(whole.line).arg(bytes.count('\n')));
        for (const Statement &s : whole.statements)
            require(s.line + s.text.count('\n') < whole.line,
                    QStringLiteral("the statement of line %1 went on before line %2 was refused").arg(s.line).arg(whole.line));
        return;
    }

    // Accepted: the statements with their semicolons, at the lines they were read from, blank
    // lines between them, the first and last lines of a backup around them, give the file byte
    // for byte: the server gets exactly what was checked and nothing was left out.
    QByteArray rebuilt = admin::backupHeader();
    qint64 line = 2;
    for (const Statement &s : whole.statements) {
        require(s.line >= line, QStringLiteral("the statement of line %1 comes after line %2").arg(s.line).arg(line));
        rebuilt += QByteArray(s.line - line, '\n') + s.text + ";\n";
        line = s.line + s.text.count('\n') + 1;
        requireWritersForm(s.text);
    }
    while (rebuilt.size() < bytes.size() && bytes[rebuilt.size()] == '\n')
        rebuilt += '\n';
    rebuilt += admin::backupTrailer();
    if (rebuilt != bytes) {
        qsizetype at = 0;
        while (at < rebuilt.size() && at < bytes.size() && rebuilt[at] == bytes[at])
            ++at;
        throw Broken(QStringLiteral("the statements handed on are not the file: from byte %1 they give «%2», the file «%3»")
                         .arg(at)
                         .arg(shownBytes(rebuilt.mid(at, 60)), shownBytes(bytes.mid(at, 60))));
    }
}

} // namespace fuzz
