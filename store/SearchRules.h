#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace store {
class Dataset;
class RowRef;
}

// The conditions of the quick search, the year filter and the advanced search. Texts typed by
// the user go between double quotes with backslashes and double quotes escaped, so a value
// never ends its string early; in LIKE patterns a backslash matches itself while "%" and "_"
// keep their LIKE meaning.
namespace search {

// A text as a double-quoted SQL string.
QString quoted(const QString &text);
// "column LIKE \"%T%\"".
QString containsPiece(const QString &column, const QString &text);
// "column = \"T\"".
QString equalsPiece(const QString &column, const QString &text);
// "column = N".
QString numberPiece(const QString &column, int value);

// The words of a search text: the pieces between blanks, empty pieces dropped.
QStringList words(const QString &text);

// Year comparison by the index of the year list: 0 none, 1 "=", 2 "<", 3 ">".
QString yearOperator(int index);

// What Enter in the search box searches for: nothing below three characters; a text between
// double quotes is one phrase, any other text its words.
struct QuickQuery
{
    QString text;   // the phrase, or the text whose words are searched
    bool phrase = false;
};
std::optional<QuickQuery> quickQuery(const QString &typed);

// What a containsPiece selects, told in memory over the catalogue's Windows-1251 bytes: "%"
// stands for any run of characters, "_" for any one, every other character (the backslash too)
// for itself, letters compared as the catalogue's collation compares them.
class ContainsPattern
{
public:
    // Nothing for a text with a character outside Windows-1251: what the server makes of it is
    // the server's to tell.
    static std::optional<ContainsPattern> of(const QString &text);
    bool foundIn(std::string_view bytes) const;

private:
    static constexpr short kAnyOne = -1;
    // The runs between "%", each character as its weight or kAnyOne.
    std::vector<std::vector<short>> m_runs;
};

// The conditions on the title and the year that the list can answer from the rows it holds:
// every pattern found in the caption (a NULL caption passes none), and the year compared as
// yearPasses does.
struct TitleMatch
{
    std::vector<ContainsPattern> caption;
    int yearOp = 0;
    std::optional<int> year;
    bool matches(std::optional<std::string_view> captionBytes, std::optional<qint64> rowYear) const;
};
// The quick search's own pieces in memory; nothing when one cannot be told there.
std::optional<TitleMatch> quickTitleMatch(const QString &text, std::optional<int> year, int yearOp, bool phrase);
// The rows of the documents' list that a TitleMatch passes; empty when the list is not open.
std::function<bool(const store::RowRef &)> rowsMatching(const store::Dataset &docs, TitleMatch match);

// The quick search's condition. With currentSection the current condition (when there is one)
// is kept in parentheses and the new pieces narrow it. The year piece is added for operators
// 1..3 when a year is given. With no word and no year the result is the current condition
// (currentSection) or empty.
QString quickSearchCondition(const QString &text, std::optional<int> year, int yearOp, bool phrase,
                             bool currentSection, const QString &currentCondition);

// The local year filter: whether a row's year passes. No operator or no year passes every row;
// a row without a year passes no comparison.
bool yearPasses(std::optional<int> rowYear, int yearOp, std::optional<int> year);

// The advanced search's boxes. Empty text, or an empty number box, is no criterion.
struct AdvancedCriteria
{
    QString fund;
    QString opis;
    QString unit;
    QString title;
    bool exactTitle = false;
    QString location;
    QString annotation;
    bool exactAnnotation = false;
    std::optional<int> day;
    std::optional<int> month;
    std::optional<int> year;
    QString notes;
};
// The criteria joined by " AND "; empty (every document) when no box holds a criterion.
QString advancedCondition(const AdvancedCriteria &criteria);
// The same criteria in memory when they are about the title and the year alone.
std::optional<TitleMatch> advancedTitleMatch(const AdvancedCriteria &criteria);
// Sets the documents' condition to the advanced search's.
void advancedSearch(store::Dataset &docs, const AdvancedCriteria &criteria);

} // namespace search

// Sets the documents' condition to the quick search's; true when the list then has rows.
bool QuickSearch(store::Dataset &docs, const QString &text, std::optional<int> year, int yearOp, bool phrase,
                 bool currentSection);
