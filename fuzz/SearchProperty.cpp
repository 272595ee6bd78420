// The check of the search conditions: whatever is typed, the condition reads, token by token as
// the server reads it, as the builder's own words and numbers plus string literals that hold
// exactly the typed text.
#include "fuzz/PropertyKit.h"

#include "store/SearchRules.h"

#include <optional>

namespace fuzz {
namespace {

// One lexical unit of SQL. Equality compares kind and text, so two Text tokens are equal when
// their resolved values match, whatever quoting or escapes spelled them.
struct Token
{
    enum Kind { Word, Number, Text, Symbol, Bad } kind;
    QString text; // a Text token: the string's value, escapes resolved
    bool operator==(const Token &) const = default;
};

QString describe(const QList<Token> &tokens)
{
    // Indexed by Kind, so this array must follow the enum's order.
    static const char *const kinds[] = {"word", "number", "text", "symbol", "BAD"};
    QStringList out;
    for (const Token &t : tokens)
        out << QStringLiteral("%1(%2)").arg(QLatin1String(kinds[t.kind]), shown(t.text));
    return out.join(QLatin1Char(' '));
}

// The tokens of an SQL text as MariaDB reads it in the session's mode (backslash escapes on,
// double quotes around strings). Comments and unknown characters end the list with a Bad token.
QList<Token> tokens(const QString &sql)
{
    QList<Token> out;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    // Past the end this returns a null QChar, so a lookahead at the last character never matches a
    // quote, dash or star.
    const auto at = [&](qsizetype k) { return k < n ? sql[k] : QChar(); };
    while (i < n) {
        const QChar c = sql[i];
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
            ++i;
        } else if (c == u'#' || (c == u'-' && at(i + 1) == u'-') || (c == u'/' && at(i + 1) == u'*')) {
            out << Token{Token::Bad, sql.mid(i)};
            return out;
        } else if (c.isLetter() && c.unicode() < 0x80) {
            const qsizetype start = i;
            while (i < n && sql[i].unicode() < 0x80 && (sql[i].isLetterOrNumber() || sql[i] == u'_'))
                ++i;
            out << Token{Token::Word, sql.mid(start, i - start)};
        } else if (c.isDigit() && c.unicode() < 0x80) {
            const qsizetype start = i;
            // Only digits are taken, so "12.5" reads as Number "12" followed by Bad ".5".
            while (i < n && sql[i].unicode() < 0x80 && sql[i].isDigit())
                ++i;
            out << Token{Token::Number, sql.mid(start, i - start)};
        } else if (c == u'"' || c == u'\'') {
            QString value;
            bool closed = false;
            for (++i; i < n; ++i) {
                const QChar d = sql[i];
                if (d == c) {
                    // For example, 'it''s' reads as it's.
                    if (at(i + 1) == c) { // a doubled quote stands for itself
                        value += c;
                        ++i;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                // A backslash as the last character is kept literally, and the string then ends
                // unclosed.
                if (d != u'\\' || i + 1 == n) {
                    value += d;
                    continue;
                }
                const QChar e = sql[++i];
                switch (e.unicode()) {
                case u'0': value += QChar(0); break;
                case u'b': value += QChar(8); break;
                case u'n': value += QChar(10); break;
                case u'r': value += QChar(13); break;
                case u't': value += QChar(9); break;
                case u'Z': value += QChar(26); break;
                // The backslash stays before % and _ so that likeElements can treat them as
                // literal characters and not wildcards.
                case u'%': value += QStringLiteral("\\%"); break; // kept for LIKE
                case u'_': value += QStringLiteral("\\_"); break;
                default: value += e; break;
                }
            }
            if (!closed) {
                out << Token{Token::Bad, QStringLiteral("unclosed string ") + value};
                return out;
            }
            out << Token{Token::Text, value};
        } else if (c == u'(' || c == u')' || c == u'=' || c == u'<' || c == u'>' || c == u'-') {
            out << Token{Token::Symbol, QString(c)};
            ++i;
        } else {
            out << Token{Token::Bad, sql.mid(i)};
            return out;
        }
    }
    return out;
}

// A LIKE pattern as what it matches: each element a character to match itself, or a wildcard.
QList<std::pair<bool, QChar>> likeElements(const QString &pattern)
{
    QList<std::pair<bool, QChar>> out;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // An escaped character is literal. A lone trailing backslash stays a literal backslash,
        // since it is neither % nor _. For example, "a\%b%" gives literal a, literal %, literal b,
        // then a wildcard.
        if (c == u'\\' && i + 1 < pattern.size())
            out.append({false, pattern[++i]});
        else
            out.append({c == u'%' || c == u'_', c});
    }
    return out;
}

// What a typed text must match: anything around it, "%" and "_" as wildcards, the rest itself.
QList<std::pair<bool, QChar>> containing(const QString &typed)
{
    // The typed text is wrapped in wildcards, and any % or _ typed inside it stays a wildcard. So
    // "5%" gives wildcard, 5, wildcard, wildcard.
    QList<std::pair<bool, QChar>> out{{true, u'%'}};
    for (const QChar c : typed)
        out.append({c == u'%' || c == u'_', c});
    out.append({true, u'%'});
    return out;
}

// The expected condition, built piece by piece.
class Expected
{
public:
    void contains(const QString &column, const QString &typed)
    {
        start();
        m_tokens << Token{Token::Word, column} << Token{Token::Word, QStringLiteral("LIKE")};
        // Records the index the literal will take (the size before it is appended), together with
        // what it must match.
        m_likes.append({qsizetype(m_tokens.size()), containing(typed)});
        // The placeholder's text is empty; check clears the actual token's text at this index
        // before comparing, so only its kind and its LIKE elements decide.
        m_tokens << Token{Token::Text, {}}; // compared by what it matches
    }
    void equals(const QString &column, const QString &typed)
    {
        start();
        m_tokens << Token{Token::Word, column} << Token{Token::Symbol, QStringLiteral("=")} << Token{Token::Text, typed};
    }
    void number(const QString &column, const QString &op, qint64 value)
    {
        start();
        m_tokens << Token{Token::Word, column} << Token{Token::Symbol, op};
        if (value < 0)
            m_tokens << Token{Token::Symbol, QStringLiteral("-")};
        // For example, -5 gives Symbol "-" then Number "5".
        m_tokens << Token{Token::Number, QString::number(value < 0 ? -value : value)};
    }
    // The whole of an earlier condition in parentheses.
    void nested(const Expected &inner)
    {
        m_tokens << Token{Token::Symbol, QStringLiteral("(")};
        append(inner);
        m_tokens << Token{Token::Symbol, QStringLiteral(")")};
    }
    // AND, then the other condition's pieces.
    void then(const Expected &more)
    {
        // AND is added only if pieces are already present, then the other condition's tokens
        // follow unwrapped.
        start();
        append(more);
    }
    bool empty() const { return m_tokens.isEmpty(); }

    void check(const QString &what, const QString &sql) const
    {
        QList<Token> got = tokens(sql);
        // The sizes must agree before got is indexed at the recorded positions, or those indices
        // could fall out of range.
        bool likesMatch = got.size() == m_tokens.size();
        for (const auto &[at, like] : m_likes) {
            if (!likesMatch)
                break;
            likesMatch = got[at].kind == Token::Text && likeElements(got[at].text) == like;
            // Cleared so that the full comparison below meets the empty placeholder text.
            got[at].text.clear();
        }
        // The message tokenises sql again, because got has had its LIKE texts cleared.
        require(likesMatch && got == m_tokens,
                QStringLiteral("%1 «%2» reads as %3, not %4").arg(what, shown(sql), describe(tokens(sql)), describe(m_tokens)));
    }

private:
    void start()
    {
        if (!m_tokens.isEmpty())
            m_tokens << Token{Token::Word, QStringLiteral("AND")};
    }
    void append(const Expected &other)
    {
        // Offsets are shifted by the token count before the tokens are appended; done in the other
        // order, every offset would be off by the inner size.
        for (const auto &[at, like] : other.m_likes)
            m_likes.append({at + m_tokens.size(), like});
        m_tokens << other.m_tokens;
    }

    QList<Token> m_tokens;
    QList<std::pair<qsizetype, QList<std::pair<bool, QChar>>>> m_likes;
};

// Splits at spaces only and drops empty pieces, so tabs and newlines stay inside words.
QStringList wordsOf(const QString &text) { return text.split(QLatin1Char(' '), Qt::SkipEmptyParts); }

} // namespace

// Input: a field of switches and numbers, the quick search box, then the advanced search's
// fond, inventory, unit, title, location, annotation and notes boxes, cut at NUL bytes.
void checkSearchConditions(QByteArrayView input)
{
    // Nine fields: switches and numbers, the quick search box, then the seven advanced boxes in
    // the order box[1] to box[7].
    const QList<QByteArray> parts = fields(input, 9);
    Numbers numbers(parts[0]);
    // Switch bits: 1 exact title, 2 exact annotation, 4, 8 and 16 set day, month and year, 32
    // narrows, and 64 with 128 pick the quick search's year operator.
    const quint8 switches = numbers.byte();
    QStringList box;
    for (qsizetype i = 1; i < parts.size(); ++i)
        box << QString::fromUtf8(parts[i]);

    search::AdvancedCriteria c;
    c.fund = box[1];
    c.opis = box[2];
    c.unit = box[3];
    c.title = box[4];
    c.exactTitle = switches & 1;
    c.location = box[5];
    c.annotation = box[6];
    c.exactAnnotation = switches & 2;
    c.notes = box[7];
    // All three numbers are read even when unused, so the quick search's numbers always start at
    // the same offset.
    const qint32 day = numbers.int32(), month = numbers.int32(), year = numbers.int32();
    if (switches & 4)
        c.day = day;
    if (switches & 8)
        c.month = month;
    if (switches & 16)
        c.year = year;

    Expected advanced;
    // When whole is set, the entire text becomes one LIKE piece; otherwise each space-separated
    // word does.
    const auto textPieces = [&advanced](const QString &column, const QString &typed, bool whole) {
        if (typed.isEmpty())
            return;
        for (const QString &w : whole ? QStringList{typed} : wordsOf(typed))
            advanced.contains(column, w);
    };
    // Tokens are compared in sequence, so the builder must emit its pieces in exactly this order.
    if (!c.fund.isEmpty())
        advanced.equals(QStringLiteral("fnum"), c.fund);
    if (!c.opis.isEmpty())
        advanced.equals(QStringLiteral("onum"), c.opis);
    if (!c.unit.isEmpty())
        advanced.equals(QStringLiteral("dnum"), c.unit);
    textPieces(QStringLiteral("caption"), c.title, c.exactTitle);
    textPieces(QStringLiteral("location"), c.location, true);
    textPieces(QStringLiteral("annotation"), c.annotation, c.exactAnnotation);
    if (c.day)
        advanced.number(QStringLiteral("day"), QStringLiteral("="), *c.day);
    if (c.month)
        advanced.number(QStringLiteral("month"), QStringLiteral("="), *c.month);
    if (c.year)
        advanced.number(QStringLiteral("year"), QStringLiteral("="), *c.year);
    textPieces(QStringLiteral("notes"), c.notes, true);
    const QString advancedSql = search::advancedCondition(c);
    advanced.check(QStringLiteral("the advanced search"), advancedSql);

    // The quick search, narrowing the advanced search's condition or on its own.
    const std::optional<search::QuickQuery> query = search::quickQuery(box[0]);
    if (!query)
        return;
    const bool narrow = switches & 32;
    const int yearOp = (switches >> 6) & 3;
    const qint32 quickYear = numbers.int32();
    // A year and a flag byte are always consumed; the flag's low bit decides whether the year box
    // holds a value.
    const std::optional<int> yearBox = (numbers.byte() & 1) ? std::optional<int>(quickYear) : std::nullopt;
    const QString sql = search::quickSearchCondition(query->text, yearBox, yearOp, query->phrase, narrow, advancedSql);

    Expected own;
    for (const QString &w : query->phrase ? QStringList{query->text} : wordsOf(query->text))
        own.contains(QStringLiteral("caption"), w);
    // yearOp 0 means no year condition, and 1 to 3 pick =, < and >. For example, switches 0x80
    // give yearOp 2, so "<".
    const QString op = QStringList{{}, QStringLiteral("="), QStringLiteral("<"), QStringLiteral(">")}[yearOp];
    if (!op.isEmpty() && yearBox)
        own.number(QStringLiteral("year"), op, *yearBox);
    // With no pieces of its own, the quick search must yield the advanced condition when
    // narrowing, and an empty condition otherwise.
    if (own.empty()) {
        (narrow ? advanced : own).check(QStringLiteral("the quick search"), sql);
        return;
    }
    Expected whole;
    // Narrowing by a non-empty advanced condition expects "( advanced ) AND own"; in every other
    // case only the quick search's own pieces are expected.
    if (narrow && !advanced.empty()) {
        whole.nested(advanced);
        whole.then(own);
    } else {
        whole = own;
    }
    whole.check(QStringLiteral("the quick search"), sql);
}

} // namespace fuzz
