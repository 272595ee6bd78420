// The conditions and orders the main window gives the document list, checked as texts and,
// where values are escaped, against the server: the intended rows and only those are found.
#include "TestEnv.h"

#include "store/Connection.h"
#include "store/NavigatorRules.h"
#include "store/SampleCatalogue.h"
#include "store/SearchRules.h"

#include <gtest/gtest.h>

namespace {

// One row of the quick-search table: the typed text, the year box (nullopt when it is empty), the
// year operator's index, whether the text is one phrase, whether the search stays within the
// current section, that section's condition, and the exact text expected back.
struct QuickCase
{
    // Used by the naming lambda at the end of the instantiation as each case's suffix, so it must
    // be a valid test name and unique among the cases.
    const char *name;
    QString text;
    std::optional<int> year;
    // Index of the year operator as the cases use it: 0 adds no year piece even with a year typed,
    // 1 gives "=", 2 "<" and 3 ">".
    int yearOp;
    bool phrase;
    // When true, a non-empty current condition is put in parentheses in front of the search; when
    // false, the current condition is dropped, as NotHereReplaces shows.
    bool here;
    QString current;
    QString expected;
};

class QuickSearchCondition : public ::testing::TestWithParam<QuickCase>
{};

TEST_P(QuickSearchCondition, Builds)
{
    const QuickCase &c = GetParam();
    // The whole text is compared, so the spacing, the quoting and the order of the pieces are part
    // of what is checked.
    EXPECT_EQ(search::quickSearchCondition(c.text, c.year, c.yearOp, c.phrase, c.here, c.current), c.expected);
}

// The condition a fond node sets on the list; the "here" cases expect it back in parentheses, as
// "(fnum = '12') AND ...".
const QString kFond12 = QStringLiteral("fnum = '12'");

// Each case builds one condition. Of note: a blank-only text gives no caption piece, so the result
// is empty, the bare section or the bare "year=1945". In the last case the quote becomes \" and
// the backslash becomes four backslashes, because MySQL reads a backslash once in the string
// literal and once more in the LIKE pattern.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuickSearchCondition,
    ::testing::Values(
        QuickCase{"OneWord", "abc", std::nullopt, 0, false, false, {}, R"(caption LIKE "%abc%")"},
        QuickCase{"TwoWordsAnyOrder", "на площади", std::nullopt, 0, false, false, {},
                  R"(caption LIKE "%на%" AND caption LIKE "%площади%")"},
        QuickCase{"Phrase", "на площади", std::nullopt, 0, true, false, {}, R"(caption LIKE "%на площади%")"},
        QuickCase{"YearGreater", "парад", 1945, 3, false, false, {}, R"(caption LIKE "%парад%" AND year>1945)"},
        QuickCase{"YearOperatorNoneIgnoresBox", "парад", 1945, 0, false, false, {}, R"(caption LIKE "%парад%")"},
        QuickCase{"EmptyYearBoxNoYearPiece", "парад", std::nullopt, 1, false, false, {}, R"(caption LIKE "%парад%")"},
        QuickCase{"HereAtRootIsOnlyTheSearch", "abc", std::nullopt, 0, false, true, {}, R"(caption LIKE "%abc%")"},
        QuickCase{"HereUnderFond", "abc", std::nullopt, 0, false, true, kFond12,
                  R"((fnum = '12') AND caption LIKE "%abc%")"},
        QuickCase{"HereWithYear", "abc", 1950, 2, false, true, kFond12,
                  R"((fnum = '12') AND caption LIKE "%abc%" AND year<1950)"},
        QuickCase{"NotHereReplaces", "abc", std::nullopt, 0, false, false, kFond12, R"(caption LIKE "%abc%")"},
        QuickCase{"BlanksOnlyNoCondition", "   ", std::nullopt, 0, false, false, {}, QString()},
        QuickCase{"BlanksOnlyKeepsSection", "   ", std::nullopt, 0, false, true, kFond12, kFond12},
        QuickCase{"BlanksOnlyWithYear", "   ", 1945, 1, false, false, {}, QStringLiteral("year=1945")},
        QuickCase{"QuoteAndBackslashEscaped", R"(a"b\c)", std::nullopt, 0, false, false, {},
                  R"(caption LIKE "%a\"b\\\\c%")"}),
    [](const auto &info) { return std::string(info.param.name); });

// quickQuery is what the search box passes on: nothing for a text it refuses, otherwise the text
// and whether it is one phrase.
TEST(QuickQuery, ShortTextsPhrasesAndWords)
{
    // Two characters give no query at all; the main window then leaves the list as it was.
    EXPECT_FALSE(search::quickQuery(QStringLiteral("ab")));
    const auto three = search::quickQuery(QStringLiteral("абв"));
    ASSERT_TRUE(three);
    EXPECT_EQ(three->text, QStringLiteral("абв"));
    EXPECT_FALSE(three->phrase);
    // A letter in double quotes is accepted, and the quotes are stripped from the text that is
    // searched.
    const auto letter = search::quickQuery(QStringLiteral("\"я\""));
    ASSERT_TRUE(letter);
    EXPECT_TRUE(letter->phrase);
    EXPECT_EQ(letter->text, QStringLiteral("я"));
    const auto phrase = search::quickQuery(QStringLiteral("\"на площади\""));
    EXPECT_TRUE(phrase->phrase);
    EXPECT_EQ(phrase->text, QStringLiteral("на площади"));
    // With only the opening quote the text is not a phrase, so its words are searched apart.
    EXPECT_FALSE(search::quickQuery(QStringLiteral("\"на площади"))->phrase);
}

// advancedCondition joins the filled pieces with AND in a fixed order: fond, opis, unit, title,
// location, annotation, day, month, year, notes. That order does not depend on the order in which
// the fields are set.
TEST(AdvancedCondition, PiecesInOrder)
{
    search::AdvancedCriteria c;
    c.title = QStringLiteral("парад победы");
    c.year = 1945;
    // Without exactTitle the title is split into words, one LIKE per word; numbers are written
    // unquoted with spaces around "=", unlike the quick search's "year=1945".
    EXPECT_EQ(search::advancedCondition(c),
              QStringLiteral(R"(caption LIKE "%парад%" AND caption LIKE "%победы%" AND year = 1945)"));

    search::AdvancedCriteria all;
    all.fund = QStringLiteral("Р-1");
    all.opis = QStringLiteral("2");
    all.unit = QStringLiteral("5а");
    all.title = QStringLiteral("парад победы");
    all.exactTitle = true;
    all.location = QStringLiteral("Красная площадь");
    all.annotation = QStringLiteral("войска идут");
    all.exactAnnotation = false;
    all.day = 24;
    all.month = 6;
    all.year = 1945;
    all.notes = QStringLiteral("копия");
    // Shelf marks are compared with "=" and double-quoted values. The exact title stays one LIKE
    // and the location is kept whole though it has two words. The annotation, not exact here,
    // gives one LIKE per word.
    EXPECT_EQ(search::advancedCondition(all),
              QStringLiteral(R"(fnum = "Р-1" AND onum = "2" AND dnum = "5а" AND caption LIKE "%парад победы%")"
                             R"( AND location LIKE "%Красная площадь%" AND annotation LIKE "%войска%")"
                             R"( AND annotation LIKE "%идут%" AND day = 24 AND month = 6 AND year = 1945)"
                             R"( AND notes LIKE "%копия%")"));

    search::AdvancedCriteria exactAnnotation;
    exactAnnotation.title = QStringLiteral("a b");
    exactAnnotation.annotation = QStringLiteral("войска идут");
    exactAnnotation.exactAnnotation = true;
    EXPECT_EQ(search::advancedCondition(exactAnnotation),
              QStringLiteral(R"(caption LIKE "%a%" AND caption LIKE "%b%" AND annotation LIKE "%войска идут%")"));

    // Default criteria give an empty condition, which the callers read as no WHERE at all, so
    // every document is listed.
    EXPECT_EQ(search::advancedCondition({}), QString());
    search::AdvancedCriteria blanks;
    blanks.title = QStringLiteral("  ");
    blanks.location = QStringLiteral(" ");
    // A blank title splits into no words and adds nothing. The location is used as typed, so a
    // single blank becomes a pattern.
    EXPECT_EQ(search::advancedCondition(blanks), QStringLiteral(R"(location LIKE "% %")"));
}

// yearPasses(document year, operator, box) is the local check behind the year box, with the same
// operator numbers as the quick search. A document with no year fails every comparison but passes
// when the operator is 0. An empty box passes every document.
TEST(YearFilter, Comparisons)
{
    EXPECT_TRUE(search::yearPasses(1945, 1, 1945));
    EXPECT_FALSE(search::yearPasses(1946, 1, 1945));
    EXPECT_TRUE(search::yearPasses(1944, 2, 1945));
    EXPECT_FALSE(search::yearPasses(1945, 2, 1945));
    EXPECT_TRUE(search::yearPasses(1946, 3, 1945));
    EXPECT_FALSE(search::yearPasses(std::nullopt, 3, 1945));
    EXPECT_TRUE(search::yearPasses(std::nullopt, 0, 1945));
    EXPECT_TRUE(search::yearPasses(1800, 1, std::nullopt)); // empty year box filters nothing
}

// titleOrderText turns a clicked list field into the server's ORDER BY text. fnum and onum sort by
// their id columns, dnum by unit_id and then list, and any other field by itself. The direction is
// written after the last key only.
TEST(TitleOrder, TranslatesFieldsAndDirection)
{
    EXPECT_EQ(navigator::titleOrderText(QStringLiteral("fnum"), true), QStringLiteral("fond_id ASC"));
    EXPECT_EQ(navigator::titleOrderText(QStringLiteral("onum"), false), QStringLiteral("opis_id DESC"));
    EXPECT_EQ(navigator::titleOrderText(QStringLiteral("dnum"), false), QStringLiteral("unit_id, list DESC"));
    EXPECT_EQ(navigator::titleOrderText(QStringLiteral("caption"), true), QStringLiteral("caption ASC"));
    // titleOrder gives the same order as SortSpec items. For dnum there are two items, and only
    // the second takes the clicked direction.
    const QList<store::SortSpec> units = navigator::titleOrder(QStringLiteral("dnum"), false);
    ASSERT_EQ(units.size(), 2);
    EXPECT_FALSE(units[0].descending); // units stay ascending, only sheets reverse
    EXPECT_TRUE(units[1].descending);
}

TEST(NavigatorRules, CaptionsSortKeysAndTopicConditions)
{
    const QString app = QStringLiteral("Тальвира");
    // positionCaption writes "Ф.", ". Оп." and ". Д." before each filled shelf mark, or the root
    // text when all three are empty, and then the dash and the application name.
    EXPECT_EQ(navigator::positionCaption({}, navigator::kRootText, app), QStringLiteral("Все фонды — Тальвира"));
    EXPECT_EQ(navigator::positionCaption({QStringLiteral("1"), {}, {}}, navigator::kRootText, app), QStringLiteral("Ф.1 — Тальвира"));
    EXPECT_EQ(navigator::positionCaption({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5")},
                                         navigator::kRootText, app),
              QStringLiteral("Ф.1. Оп.2. Д.5 — Тальвира"));
    // The order the list takes at each navigator level. At an inventory, for example, it sorts by
    // unit_id, then dnum, then list.
    EXPECT_EQ(navigator::fondsSortKey(navigator::FondsLevel::Root), QStringLiteral("fond_id, fnum"));
    EXPECT_EQ(navigator::fondsSortKey(navigator::FondsLevel::Fond), QStringLiteral("opis_id, unit_id"));
    EXPECT_EQ(navigator::fondsSortKey(navigator::FondsLevel::Opis), QStringLiteral("unit_id, dnum, list"));
    EXPECT_EQ(navigator::fondsSortKey(navigator::FondsLevel::Unit), QStringLiteral("list"));
    // topicCondition(level, id): level 0 adds no condition. Level 1 matches a topic list that
    // starts with "id." or holds ";id.". Deeper levels match ".id." anywhere.
    EXPECT_EQ(navigator::topicCondition(0, 5), QString());
    EXPECT_EQ(navigator::topicCondition(1, 3), QStringLiteral(R"(topic_list LIKE "3.%" OR topic_list LIKE "%;3.%")"));
    EXPECT_EQ(navigator::topicCondition(2, 12), QStringLiteral(R"(topic_list LIKE "%.12.%")"));
}

// Rows found on the server by a condition: their captions in id order.
QStringList captionsWhere(store::Connection &c, const QString &condition)
{
    // An empty condition reads the whole table. ORDER BY id keeps the insertion order, so the
    // expected lists follow the order of insertDocuments.
    store::Result r = c.query(QStringLiteral("SELECT caption FROM documents")
                              + (condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition)
                              + QStringLiteral(" ORDER BY id"));
    QStringList out;
    while (r.next())
        out << r.text(0);
    return out;
}

// Only the shelf marks, the caption and the topic list are set; every other field keeps its
// default.
sample::Document doc(const QString &f, const QString &o, const QString &d, const QString &caption,
                     const QString &topics = {})
{
    sample::Document x;
    x.fnum = f;
    x.onum = o;
    x.dnum = d;
    x.caption = caption;
    x.topicList = topics;
    return x;
}

// Each run gets its own catalogue under a unique database name, so rows left from another run
// cannot change what is found.
TEST(ConditionsOnServer, ValuesWithQuotesBackslashesAndWildcardsSelectTheIntendedRows)
{
    const QString name = testenv::uniqueDatabaseName();
    testenv::createCatalogue(name);
    auto c = testenv::connect(name);
    // The rows come in near pairs: "1'2" and "12", "a\\b" and "ab", "x\"y" and "xy", an
    // 11-character fond and its first ten characters. A condition that lost a quote, a backslash
    // or a character would find the wrong row of a pair, or both.
    sample::insertDocuments(*c, {doc(QStringLiteral("1'2"), QStringLiteral("a\\b"), QStringLiteral("x\"y"),
                                     QStringLiteral("Дом \"Россия\"")),
                                 doc(QStringLiteral("12"), QStringLiteral("ab"), QStringLiteral("xy"),
                                     QStringLiteral("C:\\фото\\1.jpg")),
                                 doc(QStringLiteral("12345678901"), QStringLiteral("1"), QStringLiteral("1"),
                                     QStringLiteral("50% скидка")),
                                 doc(QStringLiteral("1234567890"), QStringLiteral("1"), QStringLiteral("1"),
                                     QStringLiteral("500 лет")),
                                 doc(QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("a_b"),
                                     QStringLiteral("3.;")),
                                 doc(QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("axb"),
                                     QStringLiteral("13.;5.3.;"))});

    using navigator::FondsLevel;
    // fondsCondition is given the connection as well as the level and the position. At unit level
    // all three shelf marks must match, and only the first row does.
    EXPECT_EQ(captionsWhere(*c, navigator::fondsCondition(*c, FondsLevel::Unit,
                                                           {QStringLiteral("1'2"), QStringLiteral("a\\b"),
                                                            QStringLiteral("x\"y")})),
              QStringList{QStringLiteral("Дом \"Россия\"")});
    // A fond of 11 characters is found by its whole value, not by its first ten.
    EXPECT_EQ(captionsWhere(*c, navigator::fondsCondition(*c, FondsLevel::Fond, {QStringLiteral("12345678901"), {}, {}})),
              QStringList{QStringLiteral("50% скидка")});

    // Not a phrase, so the quoted word is searched as it was typed; its quotes are escaped and
    // found inside the caption.
    EXPECT_EQ(captionsWhere(*c, search::quickSearchCondition(QStringLiteral("\"Россия\""), {}, 0, false, false, {})),
              QStringList{QStringLiteral("Дом \"Россия\"")});
    // As one phrase, the backslashes are matched literally, and only the Windows-style path is
    // found.
    EXPECT_EQ(captionsWhere(*c, search::quickSearchCondition(QStringLiteral("\\фото\\"), {}, 0, true, false, {})),
              QStringList{QStringLiteral("C:\\фото\\1.jpg")});
    // "%" and "_" keep their LIKE meaning.
    EXPECT_EQ(captionsWhere(*c, search::quickSearchCondition(QStringLiteral("50%"), {}, 0, false, false, {})),
              (QStringList{QStringLiteral("50% скидка"), QStringLiteral("500 лет")}));
    // "_" stands for any one character, so "axb" is found too; with "50%", the "%" likewise lets
    // "500 лет" match.
    EXPECT_EQ(captionsWhere(*c, search::quickSearchCondition(QStringLiteral("a_b"), {}, 0, false, false, {})),
              (QStringList{QStringLiteral("a_b"), QStringLiteral("axb")}));

    // The fond and unit values, with an apostrophe and a double quote, are escaped by
    // advancedCondition too.
    search::AdvancedCriteria a;
    a.fund = QStringLiteral("1'2");
    a.unit = QStringLiteral("x\"y");
    EXPECT_EQ(captionsWhere(*c, search::advancedCondition(a)), QStringList{QStringLiteral("Дом \"Россия\"")});

    // The topic list 3.; is under rubric 3 and not 13; 13.;5.3.; is under 13 and holds 3 deeper.
    EXPECT_EQ(captionsWhere(*c, navigator::topicCondition(1, 3)), QStringList{QStringLiteral("a_b")});
    // "13.;5.3.;" starts with "13.", so the topic list is under rubric 13 at level 1.
    EXPECT_EQ(captionsWhere(*c, navigator::topicCondition(1, 13)), QStringList{QStringLiteral("axb")});
    // At level 2 the same list holds ".3." inside "5.3.;", so it is found for topic 3. "3.;" is
    // not found, because it has no dot in front of the 3.
    EXPECT_EQ(captionsWhere(*c, navigator::topicCondition(2, 3)), QStringList{QStringLiteral("axb")});
}

} // namespace
