/*
 * Exercises the topic store against a fresh database for each test: the encoded topic lists kept
 * on documents, the text that names a document's topics, the lazily filled topic tree, and adding,
 * renaming and deleting topics. The Topics fixture builds a data module in SetUp and offers
 * helpers that write topic rows directly and read them back through MyServer, so each check
 * compares the module's behaviour with the table itself. A topic list is a run of dotted paths
 * such as 5.12., each closed by a semicolon. Tree nodes carry their topic id under Qt::UserRole,
 * and a node not yet expanded holds one placeholder child with id 0 and no text.
 */
#include "TestEnv.h"

#include "store/DBMod.h"
#include "store/Error.h"
#include "store/TopicStore.h"

#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

class Topics : public ::testing::Test
{
protected:
    // Each test gets its own uniquely named database, so rows inserted by one test never reach
    // another.
    void SetUp() override { db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("top"))); }

    void addTopicRow(int id, const QString &name, int parent)
    {
        // Inserts with an explicit id so tests can build a known hierarchy, and parent 0 makes a
        // top-level topic. It goes around the module, so a row added after a fill stays out of any
        // level already read.
        db->MyServer.execute(QStringLiteral("INSERT INTO topics (id, topic, parent_id) VALUES (:id, :t, :p)"),
                             {{QStringLiteral("id"), id}, {QStringLiteral("t"), name}, {QStringLiteral("p"), parent}});
    }

    QString topicName(int id)
    {
        store::Result r = db->MyServer.query(QStringLiteral("SELECT topic FROM topics WHERE id = %1").arg(id));
        // A missing id gives a marker text instead of failing, so a name can still be compared
        // after a row is gone.
        return r.next() ? r.text(0) : QStringLiteral("<none>");
    }

    QList<int> topicIds()
    {
        QList<int> ids;
        store::Result r = db->MyServer.query(QStringLiteral("SELECT id FROM topics ORDER BY id"));
        while (r.next())
            ids << int(r.integer(0));
        return ids;
    }

    // Reads the topic id that the tree fill stores under Qt::UserRole; a placeholder gives 0.
    static int idOf(const QStandardItem *node) { return node->data(Qt::UserRole).toInt(); }
    static QStringList texts(const QStandardItem *parent)
    {
        QStringList out;
        for (int i = 0; i < parent->rowCount(); ++i)
            out << parent->child(i)->text();
        return out;
    }

    // myTopics after a tree fill: closed and without a filter.
    void expectTopicsLeftClean()
    {
        EXPECT_FALSE(db->myTopics.isOpen());
        EXPECT_TRUE(db->myTopics.filterSQL().isEmpty());
    }

    // Owned by the fixture and released after each test.
    std::unique_ptr<TDBMod> db;
};

} // namespace

TEST(TopicList, EntriesAndLeafIds)
{
    // The leaf id is the number before the final dot, so 1.20.300. gives 300; a path with no
    // number gives a null string.
    EXPECT_EQ(topics::LeafTopicId(QStringLiteral("5.12.")), QStringLiteral("12"));
    EXPECT_EQ(topics::LeafTopicId(QStringLiteral("7.")), QStringLiteral("7"));
    EXPECT_EQ(topics::LeafTopicId(QStringLiteral("1.20.300.")), QStringLiteral("300"));
    EXPECT_EQ(topics::LeafTopicId(QStringLiteral(".")), QString());
    EXPECT_EQ(topics::LeafTopicId(QString()), QString());

    EXPECT_EQ(topics::TopicListEntries(QStringLiteral("7.;5.12.;")), (QStringList{QStringLiteral("7."), QStringLiteral("5.12.")}));
    // Whitespace, including CR, LF and tab, splits entries as a semicolon does, and empty entries
    // are dropped.
    EXPECT_EQ(topics::TopicListEntries(QStringLiteral(" 7.\r\n\t5.12.;;  ;")),
              (QStringList{QStringLiteral("7."), QStringLiteral("5.12.")}));
    EXPECT_TRUE(topics::TopicListEntries(QStringLiteral(";")).isEmpty());
    EXPECT_EQ(topics::TopicPath({5, 12}) + u';', QStringLiteral("5.12.;"));
    // An empty path encodes as the empty string, so its list is the separator alone.
    EXPECT_EQ(topics::TopicPath({}) + u';', QStringLiteral(";"));
}

// The navigator finds documents by LIKE patterns on the encoded list; the encoding must give
// each pattern exactly its documents, 3 never matching 13 or 33.
TEST_F(Topics, EncodedListsMatchTheNavigatorPatterns)
{
    const QStringList lists = {
        topics::TopicPath({3}) + u';',                                 // 3.;
        topics::TopicPath({13}) + u';',                                // 13.;
        topics::TopicPath({7}) + u';' + topics::TopicPath({5, 12}) + u';', // 7.;5.12.;
        QStringLiteral("5.3.;"), QStringLiteral("5.13.;"), QStringLiteral("33.;1.3.33.;"), QStringLiteral(";"),
    };
    for (const QString &list : lists)
        db->MyServer.execute(QStringLiteral("INSERT INTO documents (caption, topic_list) VALUES (:c, :c)"),
                             {{QStringLiteral("c"), list}});
    auto matching = [&](const QString &condition) {
        QStringList found;
        store::Result r = db->MyServer.query(QStringLiteral("SELECT caption FROM documents WHERE ") + condition
                                             + QStringLiteral(" ORDER BY id"));
        while (r.next())
            found << r.text(0);
        return found;
    };
    // A top-level match: the id starts the list or follows a semicolon, always followed by its own
    // dot.
    auto level1 = [](int id) {
        return QStringLiteral("topic_list LIKE \"%1.%\" OR topic_list LIKE \"%;%1.%\"").arg(id);
    };
    // A deeper match needs a dot before the id, so 3 matches 5.3. and 1.3.33. but not 13. or 33.
    auto deeper = [](int id) { return QStringLiteral("topic_list LIKE \"%.%1.%\"").arg(id); };

    EXPECT_EQ(matching(level1(3)), QStringList{QStringLiteral("3.;")});
    EXPECT_EQ(matching(level1(13)), QStringList{QStringLiteral("13.;")});
    // Here 5 is the first segment of 5.12., 5.3. and 5.13., each at the start or after a
    // semicolon.
    EXPECT_EQ(matching(level1(5)), (QStringList{QStringLiteral("7.;5.12.;"), QStringLiteral("5.3.;"), QStringLiteral("5.13.;")}));
    EXPECT_EQ(matching(level1(7)), QStringList{QStringLiteral("7.;5.12.;")});
    EXPECT_EQ(matching(deeper(12)), QStringList{QStringLiteral("7.;5.12.;")});
    EXPECT_EQ(matching(deeper(3)), (QStringList{QStringLiteral("5.3.;"), QStringLiteral("33.;1.3.33.;")}));
    EXPECT_EQ(matching(deeper(13)), QStringList{QStringLiteral("5.13.;")});
    EXPECT_EQ(matching(deeper(33)), QStringList{QStringLiteral("33.;1.3.33.;")});
}

TEST_F(Topics, ListTextNamesEachTopicAndMarksMissingOnes)
{
    addTopicRow(1, QStringLiteral("Каталог"), 0);
    addTopicRow(5, QStringLiteral("События"), 1);
    addTopicRow(7, QStringLiteral("Архитектура"), 1);
    addTopicRow(12, QStringLiteral("Парады"), 5);
    db->myDocs.open();
    // Id 99 and the non-numeric x have no topic row, so each shows the missing marker; a lone
    // semicolon and the empty list give empty text.
    const struct { const char16_t *list; const char16_t *text; } cases[] = {
        {u"7.;5.12.;", u"Архитектура; Парады; "},
        {u"7.;99.;5.12.;", u"Архитектура; Не определена; Парады; "},
        {u" 7.\r\n5.12.", u"Архитектура; Парады; "},
        {u"x;", u"Не определена; "},
        {u";", u""},
        {u"", u""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.list).toStdString());
        // Each case posts a new document, so the text is built from the stored list.
        db->NewDocument(false, false);
        db->myDocs.setValue(QStringLiteral("topic_list"), QString::fromUtf16(c.list));
        db->myDocs.post();
        EXPECT_EQ(db->TopicListText(), QString::fromUtf16(c.text));
    }
    // Names changed through the store show at once, even with myTopics left open.
    db->myDocs.first();
    // The earlier TopicListText calls leave myTopics open; the rename and the addition below must
    // still show through it.
    ASSERT_TRUE(db->myTopics.isOpen());
    db->RenameTopic(7, QStringLiteral("Зодчество"));
    const int added = db->AddTopic(QStringLiteral("Салюты"), 5);
    EXPECT_EQ(db->TopicListText(), QStringLiteral("Зодчество; Парады; "));
    // Set without posting: TopicListText reads the current field value, whose leaf is the added
    // topic.
    db->myDocs.setValue(QStringLiteral("topic_list"), QStringLiteral("5.%1.;").arg(added));
    EXPECT_EQ(db->TopicListText(), QStringLiteral("Салюты; "));
}

TEST_F(Topics, TreeFillsLazilyAndReadsEachLevelOnce)
{
    QStandardItemModel tree;
    db->FillTopicRoots(tree);
    EXPECT_EQ(tree.rowCount(), 0); // an empty table gives an empty tree
    expectTopicsLeftClean();

    addTopicRow(1, QStringLiteral("Каталог"), 0);
    addTopicRow(2, QStringLiteral("Архив"), 0);
    addTopicRow(3, QStringLiteral("Люди"), 1);
    addTopicRow(4, QStringLiteral("Города"), 1);
    addTopicRow(5, QStringLiteral("Москва"), 4);
    // The root fill reads only rows with parent 0; each root gets a placeholder so it can be
    // expanded before its children are read.
    db->FillTopicRoots(tree);
    expectTopicsLeftClean();
    ASSERT_EQ(tree.rowCount(), 2);
    QStandardItem *catalogue = tree.item(0);
    EXPECT_EQ(texts(tree.invisibleRootItem()), (QStringList{QStringLiteral("Каталог"), QStringLiteral("Архив")}));
    EXPECT_EQ(idOf(catalogue), 1);
    ASSERT_EQ(catalogue->rowCount(), 1); // the placeholder
    EXPECT_EQ(idOf(catalogue->child(0)), 0);
    EXPECT_TRUE(catalogue->child(0)->text().isEmpty());
    EXPECT_FALSE(catalogue->isEditable());

    // Expanding replaces the placeholder with the rows whose parent_id is 1.
    db->FillTopicChildren(catalogue);
    expectTopicsLeftClean();
    EXPECT_EQ(texts(catalogue), (QStringList{QStringLiteral("Люди"), QStringLiteral("Города")}));
    EXPECT_EQ(idOf(catalogue->child(1)), 4);
    EXPECT_EQ(idOf(catalogue->child(1)->child(0)), 0); // each loaded node starts with a placeholder

    // A second expansion does not read the table again: a row added behind its back stays out.
    addTopicRow(6, QStringLiteral("Техника"), 1);
    db->FillTopicChildren(catalogue);
    EXPECT_EQ(catalogue->rowCount(), 2);

    // A leaf loses its placeholder on first expansion and stays childless.
    QStandardItem *people = catalogue->child(0);
    db->FillTopicChildren(people);
    EXPECT_EQ(people->rowCount(), 0);
    addTopicRow(7, QStringLiteral("Дети"), 3);
    db->FillTopicChildren(people);
    EXPECT_EQ(people->rowCount(), 0);

    // The placeholder and a null node are never expanded (parent 0 would be the top level).
    QStandardItem *cities = catalogue->child(1);
    db->FillTopicChildren(cities->child(0));
    EXPECT_EQ(cities->child(0)->rowCount(), 0);
    db->FillTopicChildren(nullptr);

    // A subtopic added under a node not yet expanded sits after the placeholder; the expansion
    // then reads the level afresh and shows it once.
    const int added = db->AddTopic(QStringLiteral("Киев"), 4);
    auto *node = new QStandardItem(QStringLiteral("Киев"));
    node->setData(added, Qt::UserRole);
    cities->appendRow(node);
    // The level under 4 is read afresh, so the node appended by hand is not kept beside the row
    // that was read.
    db->FillTopicChildren(cities);
    EXPECT_EQ(texts(cities), (QStringList{QStringLiteral("Москва"), QStringLiteral("Киев")}));

    // A refill starts over, collapsed.
    db->FillTopicRoots(tree);
    EXPECT_EQ(tree.rowCount(), 2);
    EXPECT_EQ(idOf(tree.item(0)->child(0)), 0);
}

TEST_F(Topics, NamesAreStoredExactlyAsTyped)
{
    // Apostrophe, double quote, percent, backslash, underscore, semicolon and comment marker all
    // mean something in SQL or LIKE; the name must come back unchanged.
    const QString tricky = QStringLiteral("Д'Артаньян \"и\" 100% \\ _; --");
    const int id = db->AddTopic(tricky, 0);
    EXPECT_GT(id, 0);
    EXPECT_EQ(topicName(id), tricky);
    // A child with an apostrophe in its name checks that the parent id is stored as given.
    const int child = db->AddTopic(QStringLiteral("O'Brien"), id);
    store::Result r = db->MyServer.query(QStringLiteral("SELECT parent_id FROM topics WHERE id = %1").arg(child));
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.integer(0), id);

    // RenameTopic reports success and stores text that would end a statement as a plain name; the
    // parent keeps its own name.
    EXPECT_TRUE(db->RenameTopic(child, QStringLiteral("Л'Этуаль'); DROP TABLE topics; --")));
    EXPECT_EQ(topicName(child), QStringLiteral("Л'Этуаль'); DROP TABLE topics; --"));
    EXPECT_EQ(topicName(id), tricky);

    // A character the code page cannot hold is refused, nothing stored.
    EXPECT_THROW(db->AddTopic(QStringLiteral("日本"), 0), Error);
    // Only the two topics added above remain.
    EXPECT_EQ(topicIds().size(), 2);
}

TEST_F(Topics, DeletingARubricTakesItsChildrenAndLeavesDeeperRowsOutOfTheTree)
{
    addTopicRow(1, QStringLiteral("Каталог"), 0);
    addTopicRow(2, QStringLiteral("Города"), 1);
    addTopicRow(3, QStringLiteral("Москва"), 2);
    addTopicRow(4, QStringLiteral("Кремль"), 3);
    addTopicRow(5, QStringLiteral("Киев"), 2);
    addTopicRow(6, QStringLiteral("Люди"), 1);
    addTopicRow(7, QStringLiteral("Архив"), 0);
    // Deleting 2 removes it and its direct children 3 and 5; 4, a child of 3, is not removed.
    db->DeleteTopic(2);
    EXPECT_EQ(topicIds(), (QList<int>{1, 4, 6, 7})); // the grandchild's row stays, unreachable

    // Id 0 is the top level and the placeholder, never a topic: nothing is deleted.
    EXPECT_THROW(db->DeleteTopic(0), Error);
    EXPECT_EQ(topicIds(), (QList<int>{1, 4, 6, 7}));

    QStandardItemModel tree;
    db->FillTopicRoots(tree);
    // Root 1 now lists only 6, since 2 is gone and 4 hangs under a deleted parent.
    db->FillTopicChildren(tree.item(0));
    EXPECT_EQ(texts(tree.item(0)), QStringList{QStringLiteral("Люди")});
}
