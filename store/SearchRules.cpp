#include "store/SearchRules.h"

#include "store/Dataset.h"

namespace search {

namespace {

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
    const QStringList searched = phrase ? QStringList{text} : words(text);
    for (const QString &word : searched)
        pieces << containsPiece(QStringLiteral("caption"), word);
    const QString op = yearOperator(yearOp);
    if (!op.isEmpty() && year)
        pieces << QStringLiteral("year") + op + QString::number(*year);

    const bool nest = currentSection && !currentCondition.isEmpty();
    if (pieces.isEmpty())
        return nest ? currentCondition : QString();
    const QString own = pieces.join(kAnd);
    return nest ? QLatin1Char('(') + currentCondition + QStringLiteral(")") + kAnd + own : own;
}

bool yearPasses(std::optional<int> rowYear, int yearOp, std::optional<int> year)
{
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
    return pieces.join(kAnd);
}

} // namespace search

bool QuickSearch(store::Dataset &docs, const QString &text, std::optional<int> year, int yearOp, bool phrase,
                 bool currentSection)
{
    docs.setFilterSQL(search::quickSearchCondition(text, year, yearOp, phrase, currentSection, docs.filterSQL()));
    return !docs.isEmpty();
}
