// The document list keeps its whole list and answers the searches by title and year from it:
// its rows and their order must be exactly those the server gives for the same condition, under
// the catalogue's collation, and nothing may stay stale after a change here or F5.

#include "TestEnv.h"

#include "store/Cp1251.h"
#include "store/DBMod.h"
#include "store/Error.h"
#include "store/SearchRules.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using store::Dataset;

namespace {

// Every letter of Windows-1251, as the code page decodes it.
QString everyLetter()
{
    QString letters;
    for (int byte = 0x20; byte < 0x100; ++byte) {
        QString c;
        try {
            c = cp1251::decode(QByteArray(1, char(byte)));
        } catch (const std::exception &) {
            continue;
        }
        if (c.size() == 1 && c[0].isLetter())
            letters += c;
    }
    return letters;
}

class WholeList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("wl")));
        QStringList captions = {QStringLiteral("Ёлка в Доме пионеров"),
                                QStringLiteral("ёлка"),
                                QStringLiteral("ЕЛКА на площади"),
                                QStringLiteral("елка у завода"),
                                QStringLiteral("50% скидка"),
                                QStringLiteral("500 лет"),
                                QStringLiteral("a_b"),
                                QStringLiteral("axb"),
                                QStringLiteral("C:\\фото\\1.jpg"),
                                QStringLiteral("C:фото1.jpg"),
                                QStringLiteral("Дом \"Россия\""),
                                QStringLiteral("д'Артаньян"),
                                QStringLiteral("пробелы в конце  "),
                                QStringLiteral("на площади завода"),
                                QStringLiteral("площади на завода"),
                                QString()};
        // Each letter alone between two others, so a search for it finds that letter only.
        for (const QChar letter : everyLetter())
            captions << QStringLiteral("ж") + letter + QStringLiteral("ж");
        QStringList values;
        for (qsizetype i = 0; i < captions.size(); ++i) {
            const QString caption = captions[i].isNull() ? QStringLiteral("NULL")
                                                         : cp1251::decode(db->MyServer.literal(captions[i]));
            // Fonds in an order other than the rows', each row in a fond of its own.
            values << QStringLiteral("(%1, '%2', %3, %4)")
                          .arg(caption)
                          .arg(i % 7)
                          .arg(100000 - i * 13 % 997)
                          .arg(i % 5 == 0 ? QStringLiteral("NULL") : QString::number(1940 + i % 20));
        }
        db->MyServer.execute(QStringLiteral("INSERT INTO documents (caption, fnum, fond_id, year) VALUES ")
                             + values.join(QStringLiteral(", ")));
        db->myDocs.open();
    }

    Dataset &docs() { return db->myDocs; }

    static std::vector<qint64> listed(const Dataset &ds)
    {
        std::vector<qint64> ids;
        const int id = ds.fieldIndex(QStringLiteral("id"));
        for (int r = 0; r < ds.recordCount(); ++r)
            ids.push_back(ds.valueAt(r, id).toLongLong());
        return ids;
    }

    // What the server lists for the list's condition, in the list's order or in `order`.
    std::vector<qint64> onServer(const QString &order = QStringLiteral("fond_id, fnum"))
    {
        const QString condition = docs().filterSQL();
        store::Result r = db->MyServer.query(QStringLiteral("SELECT id FROM documents")
                                             + (condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition)
                                             + QStringLiteral(" ORDER BY ") + order);
        std::vector<qint64> ids;
        while (r.next())
            ids.push_back(r.integer(0));
        return ids;
    }

    qint64 selectsSent()
    {
        store::Result r = db->MyServer.query(QStringLiteral("SHOW SESSION STATUS LIKE 'Com_select'"));
        return r.next() ? r.integer(1) : -1;
    }

    std::unique_ptr<TDBMod> db;
};

struct Search
{
    Search(QString text, bool phrase = false, int yearOp = 0, std::optional<int> year = {}, QString within = {})
        : text(std::move(text)), phrase(phrase), yearOp(yearOp), year(year), within(std::move(within))
    {
    }
    QString text;
    bool phrase;
    int yearOp;
    std::optional<int> year;
    QString within; // searched first, then text "в текущем разделе"
};

std::string describe(const Search &s)
{
    return QStringLiteral("«%1» phrase=%2 year%3%4 within «%5»")
        .arg(s.text)
        .arg(s.phrase)
        .arg(search::yearOperator(s.yearOp))
        .arg(s.year ? *s.year : 0)
        .arg(s.within)
        .toStdString();
}

TEST_F(WholeList, QuickSearchesGiveTheServersRowsInItsOrderWithoutAskingIt)
{
    std::vector<Search> searches = {
        {QStringLiteral("ёлка")},                  // Ё and Е are two letters to the catalogue
        {QStringLiteral("ЕЛКА")},
        {QStringLiteral("Ёлка")},
        {QStringLiteral("50%")},                   // "%" any run
        {QStringLiteral("%")},
        {QStringLiteral("a_b")},                   // "_" any one character
        {QStringLiteral("_")},
        {QStringLiteral("\\фото\\"), true},        // a backslash is itself
        {QStringLiteral("фото\\")},
        {QStringLiteral("\"Россия\"")},            // quotes are characters
        {QStringLiteral("д'Арт")},
        {QStringLiteral("конце  "), true},         // blanks count inside a phrase
        {QStringLiteral("на площади"), true},
        {QStringLiteral("площади   завода")},      // two words, in either order
        {QStringLiteral("завода"), false, 1, 1945},
        {QStringLiteral("завода"), false, 2, 1950},
        {QStringLiteral("ж"), false, 3, 1950},
        {QString(), false, 1, 1946},               // the year alone
        {QStringLiteral("площади"), false, 0, {}, QStringLiteral("завода")},
        {QStringLiteral("ж"), false, 2, 1955, QStringLiteral("ж_")},
        {QStringLiteral("ж"), false, 0, {}, QStringLiteral("\\")}, // nothing within nothing
    };
    // Every letter in both cases, in the text searched and in the titles.
    const QString letters = everyLetter();
    for (const QChar letter : letters) {
        searches.push_back({QStringLiteral("ж") + letter + QStringLiteral("ж")});
        for (const QChar other : {letter.toUpper(), letter.toLower()})
            if (other != letter && letters.contains(other))
                searches.push_back({QStringLiteral("ж") + other + QStringLiteral("ж")});
    }

    for (const Search &s : searches) {
        SCOPED_TRACE(describe(s));
        docs().setFilterSQL(QString());
        if (!s.within.isEmpty())
            QuickSearch(docs(), s.within, {}, 0, false, false);
        const qint64 before = selectsSent();
        QuickSearch(docs(), s.text, s.year, s.yearOp, s.phrase, !s.within.isEmpty());
        EXPECT_EQ(selectsSent(), before); // answered from the list
        EXPECT_EQ(listed(docs()), onServer());
    }
    // Not a search that finds nothing everywhere: ё and Ё are one letter, Е another.
    docs().setFilterSQL(QString());
    QuickSearch(docs(), QStringLiteral("ёлка"), {}, 0, false, false);
    EXPECT_EQ(docs().recordCount(), 2);
    // A text the catalogue cannot hold is refused, as the server refuses it, and the list stays.
    EXPECT_THROW((QuickSearch(docs(), QStringLiteral("日本"), std::nullopt, 0, false, false)), Error);
    EXPECT_EQ(docs().recordCount(), 2);
}

TEST_F(WholeList, AdvancedSearchByTitleAndYearIsAnsweredFromTheList)
{
    search::AdvancedCriteria title;
    title.title = QStringLiteral("завода площади");
    search::AdvancedCriteria exact = title;
    exact.exactTitle = true;
    exact.title = QStringLiteral("площади завода");
    search::AdvancedCriteria year;
    year.title = QStringLiteral("ж");
    year.year = 1947;
    search::AdvancedCriteria fond; // a shelf mark: the server's
    fond.fund = QStringLiteral("3");
    fond.title = QStringLiteral("ж");
    for (const auto &[criteria, inMemory] : {std::pair{title, true}, {exact, true}, {year, true}, {fond, false}}) {
        SCOPED_TRACE(criteria.title.toStdString());
        docs().setFilterSQL(QString());
        const qint64 before = selectsSent();
        search::advancedSearch(docs(), criteria);
        EXPECT_EQ(selectsSent() != before, !inMemory);
        EXPECT_EQ(listed(docs()), onServer());
        EXPECT_GT(docs().recordCount(), 0);
    }
}

TEST_F(WholeList, TitleOrderOfASearchIsTheServersEitherWayAndReusedForTheNextSearch)
{
    QuickSearch(docs(), QStringLiteral("ж"), {}, 0, false, false);
    docs().setLocalOrder({store::SortSpec{QStringLiteral("caption")}});
    // Titles equal to the collation stay in the list's order.
    EXPECT_EQ(listed(docs()), onServer(QStringLiteral("caption, fond_id, fnum")));
    docs().setLocalOrder({store::SortSpec{QStringLiteral("caption"), true}});
    EXPECT_EQ(listed(docs()), onServer(QStringLiteral("caption DESC, fond_id, fnum")));
    // The next search in the order kept from the whole list.
    QuickSearch(docs(), QStringLiteral("а"), {}, 0, false, false);
    EXPECT_EQ(listed(docs()), onServer(QStringLiteral("caption DESC, fond_id, fnum")));
    docs().setFilterSQL(QString());
    EXPECT_EQ(listed(docs()), onServer(QStringLiteral("caption DESC, fond_id, fnum")));
}

TEST_F(WholeList, ChangesHereShowInTheNextSearchAndAnotherWorkstationsAfterRefresh)
{
    const QString searched = QStringLiteral("ёлка");
    const auto searchAgain = [&] {
        docs().setFilterSQL(QString());
        QuickSearch(docs(), searched, {}, 0, false, false);
    };
    searchAgain();
    ASSERT_EQ(listed(docs()), onServer());

    // Another workstation adds, renames and deletes.
    auto other = testenv::connect(db->MyServer.params().database);
    other->execute(QStringLiteral("INSERT INTO documents (caption, fnum, fond_id) VALUES ('чужая ёлка', '1', 5)"));
    other->execute(QStringLiteral("UPDATE documents SET caption = 'и эта ёлка' WHERE caption = 'axb'"));
    other->execute(QStringLiteral("DELETE FROM documents WHERE caption = 'ёлка'"));
    docs().refresh();
    EXPECT_EQ(listed(docs()), onServer());
    searchAgain();
    EXPECT_EQ(listed(docs()), onServer());
    EXPECT_EQ(docs().recordCount(), 3);

    // A title changed here, to and away from the word searched.
    docs().setFilterSQL(QString());
    ASSERT_TRUE(docs().locate(QStringLiteral("caption"), QStringLiteral("a_b")));
    docs().edit();
    docs().setValue(QStringLiteral("caption"), QStringLiteral("ЁЛКА здесь"));
    docs().post();
    ASSERT_TRUE(docs().locate(QStringLiteral("caption"), QStringLiteral("и эта ёлка")));
    docs().edit();
    docs().setValue(QStringLiteral("caption"), QStringLiteral("уже не она"));
    docs().post();
    searchAgain();
    EXPECT_EQ(listed(docs()), onServer());
    EXPECT_EQ(docs().recordCount(), 3);

    // Deleted here, and added here.
    ASSERT_TRUE(docs().locate(QStringLiteral("caption"), QStringLiteral("ЁЛКА здесь")));
    docs().remove();
    searchAgain();
    EXPECT_EQ(listed(docs()), onServer());
    docs().append();
    docs().setValue(QStringLiteral("caption"), QStringLiteral("новая Ёлка"));
    docs().setValue(QStringLiteral("fnum"), QStringLiteral("2"));
    docs().setValue(QStringLiteral("fond_id"), 7);
    docs().post();
    searchAgain();
    EXPECT_EQ(listed(docs()), onServer());
    EXPECT_EQ(docs().recordCount(), 3);

    // Saved while a fond's rows (read from the server) were listed instead of the whole list.
    docs().setFilterSQL(QStringLiteral("fnum = '2'"));
    ASSERT_TRUE(docs().locate(QStringLiteral("caption"), QStringLiteral("новая Ёлка")));
    docs().edit();
    docs().setValue(QStringLiteral("caption"), QStringLiteral("старая ёлка"));
    docs().post();
    docs().setFilterSQL(QString());
    EXPECT_EQ(listed(docs()), onServer());
    searchAgain();
    EXPECT_EQ(listed(docs()), onServer());
    EXPECT_EQ(docs().recordCount(), 3);
}

} // namespace
