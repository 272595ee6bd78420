/*
 * Builds the SQL text of the quick and advanced searches. Where the criteria concern only the
 * caption and the year, it also builds an in-memory row predicate that gives the same answer over
 * the list's Windows-1251 bytes. Each text criterion becomes a quoted LIKE piece, and
 * quickTitleMatch and advancedTitleMatch mirror those pieces as ContainsPattern runs; they return
 * nothing when any piece cannot be checked in memory. rowsMatching binds a TitleMatch to the
 * list's caption and year columns. QuickSearch and advancedSearch then pass the condition and the
 * predicate together to Dataset::setFilterSQL.
 */
#include "store/SearchRules.h"

#include "store/Collation.h"
#include "store/Cp1251.h"
#include "store/Dataset.h"

#include <array>
#include <memory>

namespace search {

namespace {

// Puts a backslash before each backslash, double quote and single quote, and writes NUL as the two
// characters \0, so the text fits inside a double-quoted MySQL string: a"b becomes a\"b.
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('\''))
            out += QLatin1Char('\\');
        if (c == QChar(0)) {
            out += QStringLiteral("\\0");
            continue;
        }
        out += c;
    }
    return out;
}

// A backslash in a LIKE pattern escapes the next character; doubled, it matches itself.
QString likePattern(const QString &text)
{
    // Only the backslash is doubled; "%" and "_" in the text stay wildcards. Example: a\b becomes
    // %a\\b%, and once quoted() escapes it again it is written with four backslashes.
    QString pattern = text;
    pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('%') + pattern + QLatin1Char('%');
}

const QString kAnd = QStringLiteral(" AND ");

} // namespace

QString quoted(const QString &text) { return QLatin1Char('"') + escaped(text) + QLatin1Char('"'); }

QString containsPiece(const QString &column, const QString &text)
{
    return column + QStringLiteral(" LIKE ") + quoted(likePattern(text));
}

QString equalsPiece(const QString &column, const QString &text) { return column + QStringLiteral(" = ") + quoted(text); }

QString numberPiece(const QString &column, int value) { return column + QStringLiteral(" = ") + QString::number(value); }

QStringList words(const QString &text) { return text.split(QLatin1Char(' '), Qt::SkipEmptyParts); }

QString yearOperator(int index)
{
    switch (index) {
    case 1:
        return QStringLiteral("=");
    case 2:
        return QStringLiteral("<");
    case 3:
        return QStringLiteral(">");
    default:
        return {};
    }
}

// The length counts the quotes: "" and ab (under three characters) give nothing, and "ab" gives
// the phrase ab. A text such as "ab that starts with a quote but does not end with one is searched
// as words, with the quote kept.
std::optional<QuickQuery> quickQuery(const QString &typed)
{
    if (typed.size() < 3)
        return std::nullopt;
    if (typed.startsWith(QLatin1Char('"')) && typed.endsWith(QLatin1Char('"')))
        return QuickQuery{typed.mid(1, typed.size() - 2), true};
    return QuickQuery{typed, false};
}

QString quickSearchCondition(const QString &text, std::optional<int> year, int yearOp, bool phrase,
                             bool currentSection, const QString &currentCondition)
{
    QStringList pieces;
    // A phrase is one LIKE piece; otherwise there is one piece per word, joined by AND, so both
    // words of old map must appear somewhere in the caption, in any order.
    const QStringList searched = phrase ? QStringList{text} : words(text);
    for (const QString &word : searched)
        pieces << containsPiece(QStringLiteral("caption"), word);
    const QString op = yearOperator(yearOp);
    // An operator index outside 1..3, or no year, adds no year piece. The year is written as a
    // bare number, unquoted.
    if (!op.isEmpty() && year)
        pieces << QStringLiteral("year") + op + QString::number(*year);

    const bool nest = currentSection && !currentCondition.isEmpty();
    if (pieces.isEmpty())
        return nest ? currentCondition : QString();
    const QString own = pieces.join(kAnd);
    // Example: current condition fnum = "1", text parad, no year, currentSection set: (fnum = "1")
    // AND caption LIKE "%parad%".
    return nest ? QLatin1Char('(') + currentCondition + QStringLiteral(")") + kAnd + own : own;
}

std::optional<ContainsPattern> ContainsPattern::of(const QString &text)
{
    // If the encoder throws, the text holds a character Windows-1251 cannot represent, and the
    // search is left to the server alone.
    QByteArray bytes;
    try {
        bytes = cp1251::encode(text);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    const unsigned char *weight = collation::weights();
    ContainsPattern pattern;
    std::vector<short> run;
    // Consecutive "%" never store an empty run, so every stored run has at least one element,
    // which foundIn needs when it reads run[0]. Example: a_b%%c gives the runs [w(a), any, w(b)]
    // and [w(c)]. A text made only of "%" gives no runs and matches any bytes, like LIKE "%%%".
    for (const char c : bytes) {
        if (c == '%') {
            if (!run.empty())
                pattern.m_runs.push_back(std::exchange(run, {}));
            continue;
        }
        run.push_back(c == '_' ? kAnyOne : short(weight[static_cast<unsigned char>(c)]));
    }
    if (!run.empty())
        pattern.m_runs.push_back(std::move(run));
    return pattern;
}

bool ContainsPattern::foundIn(std::string_view bytes) const
{
    const unsigned char *weight = collation::weights();
    const auto *text = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t size = bytes.size();
    size_t from = 0;
    // "%a%b%": each run found leftmost after the one before; the leftmost place never loses.
    for (const std::vector<short> &run : m_runs) {
        const size_t length = run.size();
        // Stops once fewer bytes remain than the run needs. The from > size test comes first, so
        // size - from cannot wrap below zero.
        if (from > size || length > size - from)
            return false;
        const short first = run[0];
        bool found = false;
        for (size_t at = from; at + length <= size; ++at) {
            // A cheap test of the first position before the rest of the run is compared; kAnyOne
            // accepts any byte there.
            if (first != kAnyOne && weight[text[at]] != first)
                continue;
            size_t j = 1;
            while (j < length && (run[j] == kAnyOne || weight[text[at + j]] == run[j]))
                ++j;
            if (j == length) {
                // The next run must begin after this one ends, so runs never overlap, just as
                // successive "%" segments of a LIKE pattern cannot.
                from = at + length;
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

bool TitleMatch::matches(std::optional<std::string_view> captionBytes, std::optional<qint64> rowYear) const
{
    // An empty pattern list means there is no caption criterion, so even a NULL caption passes.
    // With any pattern, a NULL caption fails.
    if (!caption.empty()) {
        if (!captionBytes)
            return false;
        for (const ContainsPattern &pattern : caption)
            if (!pattern.foundIn(*captionBytes))
                return false;
    }
    return yearPasses(rowYear ? std::optional<int>(int(*rowYear)) : std::nullopt, yearOp, year);
}

namespace {

// The patterns of these texts; nothing when one of them cannot be told in memory.
bool addPatterns(std::vector<ContainsPattern> &patterns, const QStringList &texts)
{
    for (const QString &text : texts) {
        std::optional<ContainsPattern> pattern = ContainsPattern::of(text);
        if (!pattern)
            return false;
        patterns.push_back(std::move(*pattern));
    }
    return true;
}

} // namespace

std::optional<TitleMatch> quickTitleMatch(const QString &text, std::optional<int> year, int yearOp, bool phrase)
{
    // As quickSearchCondition builds its pieces.
    TitleMatch match;
    // Fails as a whole when any word cannot be encoded, so the predicate is never a partial copy
    // of the SQL condition.
    if (!addPatterns(match.caption, phrase ? QStringList{text} : words(text)))
        return std::nullopt;
    if (!yearOperator(yearOp).isEmpty() && year) {
        match.yearOp = yearOp;
        match.year = year;
    }
    return match;
}

std::optional<TitleMatch> advancedTitleMatch(const AdvancedCriteria &c)
{
    // As advancedCondition builds its pieces, for the title and the year only.
    if (!c.fund.isEmpty() || !c.opis.isEmpty() || !c.unit.isEmpty() || !c.location.isEmpty()
        || !c.annotation.isEmpty() || c.day || c.month || !c.notes.isEmpty())
        return std::nullopt;
    TitleMatch match;
    // An empty title adds no caption patterns, which leaves a match on the year alone, or a match
    // that passes every row.
    if (!c.title.isEmpty() && !addPatterns(match.caption, c.exactTitle ? QStringList{c.title} : words(c.title)))
        return std::nullopt;
    // advancedCondition writes year = N, hence operator 1 ("=").
    if (c.year) {
        match.yearOp = 1;
        match.year = c.year;
    }
    return match;
}

std::function<bool(const store::RowRef &)> rowsMatching(const store::Dataset &docs, TitleMatch match)
{
    if (!docs.isOpen())
        return {};
    const int caption = docs.columnIndex(QStringLiteral("caption"));
    const int year = docs.columnIndex(QStringLiteral("year"));
    if (caption < 0 || year < 0)
        return {};
    // One buffer for the rows saved here, whose captions are encoded again.
    auto scratch = std::make_shared<QByteArray>();
    // The caption and year column indexes are looked up once, when the predicate is built, not on
    // each row.
    return [match = std::move(match), caption, year, scratch](const store::RowRef &row) {
        // The year first: a number read, where a title is scanned.
        const std::optional<qint64> rowYear = match.yearOp > 0 ? row.integer(year) : std::nullopt;
        if (match.yearOp > 0 && !yearPasses(rowYear ? std::optional<int>(int(*rowYear)) : std::nullopt, match.yearOp, match.year))
            return false;
        // With no caption patterns the caption is never read. matches repeats the year test, which
        // has already passed at the early exit above.
        return match.matches(match.caption.empty() ? std::nullopt : row.bytes(caption, *scratch), rowYear);
    };
}

bool yearPasses(std::optional<int> rowYear, int yearOp, std::optional<int> year)
{
    // Example: yearOp 2 with year 1900 passes a row from 1899 and fails rows from 1900 or with no
    // year; yearOp 0 passes all three.
    if (yearOp < 1 || yearOp > 3 || !year)
        return true;
    if (!rowYear)
        return false;
    switch (yearOp) {
    case 1:
        return *rowYear == *year;
    case 2:
        return *rowYear < *year;
    default:
        return *rowYear > *year;
    }
}

QString advancedCondition(const AdvancedCriteria &c)
{
    QStringList pieces;
    // whole gives one piece for the entire text; otherwise there is one piece per word of the
    // text.
    const auto textPieces = [&pieces](const QString &column, const QString &text, bool whole) {
        if (text.isEmpty())
            return;
        if (whole) {
            pieces << containsPiece(column, text);
            return;
        }
        for (const QString &word : words(text))
            pieces << containsPiece(column, word);
    };
    if (!c.fund.isEmpty())
        pieces << equalsPiece(QStringLiteral("fnum"), c.fund);
    if (!c.opis.isEmpty())
        pieces << equalsPiece(QStringLiteral("onum"), c.opis);
    if (!c.unit.isEmpty())
        pieces << equalsPiece(QStringLiteral("dnum"), c.unit);
    textPieces(QStringLiteral("caption"), c.title, c.exactTitle);
    textPieces(QStringLiteral("location"), c.location, true);
    textPieces(QStringLiteral("annotation"), c.annotation, c.exactAnnotation);
    if (c.day)
        pieces << numberPiece(QStringLiteral("day"), *c.day);
    if (c.month)
        pieces << numberPiece(QStringLiteral("month"), *c.month);
    if (c.year)
        pieces << numberPiece(QStringLiteral("year"), *c.year);
    textPieces(QStringLiteral("notes"), c.notes, true);
    // The pieces come in a fixed order: fund, inventory, unit, caption, location, annotation, day,
    // month, year, notes. Criteria that are all empty give the empty string.
    return pieces.join(kAnd);
}

} // namespace search

void search::advancedSearch(store::Dataset &docs, const AdvancedCriteria &criteria)
{
    const QString condition = advancedCondition(criteria);
    std::optional<TitleMatch> match = advancedTitleMatch(criteria);
    // Without a TitleMatch the predicate is empty, and the list is filtered by the SQL condition
    // alone.
    docs.setFilterSQL(condition, match ? rowsMatching(docs, std::move(*match)) : store::Dataset::RowPredicate());
}

bool QuickSearch(store::Dataset &docs, const QString &text, std::optional<int> year, int yearOp, bool phrase,
                 bool currentSection)
{
    // Read before the new condition replaces it, so currentSection narrows the previous search
    // rather than itself.
    const QString current = docs.filterSQL();
    const QString condition = search::quickSearchCondition(text, year, yearOp, phrase, currentSection, current);
    store::Dataset::RowPredicate matches;
    if (std::optional<search::TitleMatch> own = search::quickTitleMatch(text, year, yearOp, phrase)) {
        matches = search::rowsMatching(docs, std::move(*own));
        // Within the current section: its rows too, where they are known in memory.
        if (matches && currentSection && !current.isEmpty()) {
            // filterMatches is read before setFilterSQL replaces it. When the current section has
            // no in-memory predicate, the combined predicate is dropped rather than applied
            // without the section's rows.
            const store::Dataset::RowPredicate section = docs.filterMatches();
            matches = section ? store::Dataset::RowPredicate([section, matches](const store::RowRef &row) {
                return section(row) && matches(row);
            })
                              : store::Dataset::RowPredicate();
        }
    }
    docs.setFilterSQL(condition, std::move(matches));
    return !docs.isEmpty();
}
