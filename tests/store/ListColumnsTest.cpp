// The document list keeps only a few columns of every row and reads the others when asked: what
// it shows, sorts and saves must be what a list holding every column would.

#include "TestEnv.h"

#include "store/DBMod.h"
#include "store/DatasetModel.h"
#include "store/Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

using store::Dataset;
using store::Result;

namespace {

class ListColumns : public ::testing::Test
{
protected:
    static constexpr int kRows = 2500; // more rows than the list keeps read at a time

    void SetUp() override
    {
        db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("lc")));
        QStringList values;
        for (int i = 0; i < kRows; ++i) {
            // Captions in an order of their own, some without one; every fifth row has no year.
            const QString caption = i % 11 == 0 ? QStringLiteral("NULL")
                                                : QStringLiteral("'Снимок %1'").arg((i * 37) % kRows, 3, 10, QLatin1Char('0'));
            values << QStringLiteral("(%1, '%2', %3, %4, 'Аннотация %5', '%6 г.')")
                          .arg(caption)
                          .arg(1 + i % 7)
                          .arg(1 + i % 7)
                          .arg(i % 5 == 0 ? QStringLiteral("NULL") : QString::number(1900 + i % 90))
                          .arg(i)
                          .arg(1900 + i % 90);
        }
        db->MyServer.execute(QStringLiteral("INSERT INTO documents (caption, fnum, fond_id, year, annotation, "
                                            "custom_date) VALUES ")
                             + values.join(QStringLiteral(", ")));
        // The key last, so rows equal in the list's order come in one order in both lists.
        db->myDocs.setSortField(QStringLiteral("fond_id, fnum, id"));
        db->myDocs.open();
        other = testenv::connect(db->MyServer.params().database);
    }

    // Every column of every listed row (or of the first `count`), as text.
    static std::vector<std::string> contents(const Dataset &ds, int count = INT_MAX)
    {
        std::vector<std::string> rows;
        for (int r = 0; r < std::min(count, ds.recordCount()); ++r) {
            QStringList row;
            for (int c = 0; c < ds.columnCount(); ++c)
                row << ds.columnName(c) + QLatin1Char('=') + ds.valueAt(r, c).toString();
            rows.push_back(row.join(QLatin1Char(' ')).toStdString());
        }
        return rows;
    }

    // The same statement through a list that keeps every column.
    std::vector<std::string> wholeRows(const QString &condition, const QList<store::SortSpec> &order)
    {
        Dataset whole(db->MyServer, QStringLiteral("whole"));
        whole.setSql(QStringLiteral("SELECT * FROM documents"));
        whole.setSortField(db->myDocs.sortField());
        whole.setFilterSQL(condition);
        whole.open();
        whole.setLocalOrder(order);
        return contents(whole);
    }

    std::unique_ptr<TDBMod> db;
    std::unique_ptr<store::Connection> other;
};

} // namespace

TEST_F(ListColumns, ShowsAndSortsEveryColumnAsAListOfWholeRows)
{
    Dataset &docs = db->myDocs;
    ASSERT_EQ(docs.recordCount(), kRows);
    EXPECT_EQ(contents(docs), wholeRows({}, {}));

    // Sorted by columns it does not keep: a dense run of keys, then keys scattered by a condition.
    const QList<store::SortSpec> byCaption = {{QStringLiteral("caption"), true}, {QStringLiteral("custom_date")}};
    docs.setLocalOrder(byCaption);
    EXPECT_EQ(contents(docs), wholeRows({}, byCaption));
    // The same keys turned over (the title clicked again), rows with equal keys included.
    const QList<store::SortSpec> turned = {{QStringLiteral("caption"), false}, {QStringLiteral("custom_date"), true}};
    docs.setLocalOrder(turned);
    EXPECT_EQ(contents(docs), wholeRows({}, turned));
    docs.setLocalOrder(byCaption);
    EXPECT_EQ(contents(docs), wholeRows({}, byCaption));
    docs.setFilterSQL(QStringLiteral("id % 9 = 0"));
    ASSERT_GT(docs.recordCount(), 20);
    EXPECT_EQ(contents(docs), wholeRows(QStringLiteral("id % 9 = 0"), byCaption));

    // A local filter on a column it does not keep.
    docs.setLocalFilter([](const store::RowRef &row) { return row.value(QStringLiteral("annotation")).toString().endsWith(u'7'); });
    docs.setFiltered(true);
    for (int r = 0; r < docs.recordCount(); ++r)
        EXPECT_TRUE(docs.valueAt(r, docs.fieldIndex(QStringLiteral("annotation"))).toString().endsWith(u'7'));
    EXPECT_GT(docs.recordCount(), 0);
}

TEST_F(ListColumns, SaveComparesWithTheRowAsItWasWhenEditingBegan)
{
    Dataset &docs = db->myDocs;
    docs.setRecNo(kRows / 2);
    const qlonglong id = docs.value(QStringLiteral("id")).toLongLong();

    // Changed elsewhere after the list was read but before the row was shown: the row shows the
    // change and saves over it.
    other->execute(QStringLiteral("UPDATE documents SET annotation = 'Уточнено' WHERE id = %1").arg(id));
    docs.setRecNo(0);
    docs.setRecNo(kRows / 2);
    EXPECT_EQ(docs.value(QStringLiteral("annotation")).toString(), QStringLiteral("Уточнено"));
    docs.setValue(QStringLiteral("caption"), QStringLiteral("Новый заголовок"));
    docs.post();

    Result saved = other->query(QStringLiteral("SELECT caption, annotation FROM documents WHERE id = %1").arg(id));
    ASSERT_TRUE(saved.next());
    EXPECT_EQ(saved.text(0), QStringLiteral("Новый заголовок"));
    EXPECT_EQ(saved.text(1), QStringLiteral("Уточнено"));

    // Changed elsewhere while another row is being edited, after every row of the list was shown
    // (the row's columns read on demand are gone from memory by then and read anew): the save
    // is refused, the edits kept, the other change stays.
    docs.next();
    const qlonglong nextId = docs.value(QStringLiteral("id")).toLongLong();
    docs.setValue(QStringLiteral("annotation"), QStringLiteral("Моя правка"));
    other->execute(QStringLiteral("UPDATE documents SET annotation = 'Чужая правка' WHERE id = %1").arg(nextId));
    for (int r = 0; r < docs.recordCount(); ++r)
        docs.valueAt(r, docs.fieldIndex(QStringLiteral("notes")));
    EXPECT_THROW(docs.post(), store::RowConflict);
    EXPECT_EQ(docs.value(QStringLiteral("annotation")).toString(), QStringLiteral("Моя правка"));
    docs.cancel();
    Result stored = other->query(QStringLiteral("SELECT annotation FROM documents WHERE id = %1").arg(nextId));
    ASSERT_TRUE(stored.next());
    EXPECT_EQ(stored.text(0), QStringLiteral("Чужая правка"));
}

TEST_F(ListColumns, RowDeletedElsewhereShowsWhatTheListReadAndRefusesASave)
{
    Dataset &docs = db->myDocs;
    docs.setRecNo(kRows - 1);
    const qlonglong id = docs.value(QStringLiteral("id")).toLongLong();
    const QVariant year = docs.value(QStringLiteral("year"));
    other->execute(QStringLiteral("DELETE FROM documents WHERE id = %1").arg(id));
    docs.setRecNo(0);
    for (int r = 0; r < docs.recordCount(); ++r) // the row's neighbours pushed it out of memory
        docs.valueAt(r, docs.fieldIndex(QStringLiteral("annotation")));

    docs.setRecNo(kRows - 1);
    EXPECT_EQ(docs.value(QStringLiteral("id")).toLongLong(), id);
    EXPECT_EQ(docs.value(QStringLiteral("year")), year);
    EXPECT_TRUE(docs.value(QStringLiteral("annotation")).isNull());
    docs.setValue(QStringLiteral("annotation"), QStringLiteral("Восстановить?"));
    try {
        docs.post();
        ADD_FAILURE() << "a save over a deleted row went through";
    } catch (const store::RowConflict &e) {
        EXPECT_EQ(e.kind(), store::RowConflict::Kind::Deleted);
    }
    docs.cancel();
    Result count = other->query(QStringLiteral("SELECT COUNT(*) FROM documents WHERE id = %1").arg(id));
    ASSERT_TRUE(count.next());
    EXPECT_EQ(count.integer(0), 0);
}

TEST_F(ListColumns, GridShowsEmptyCellsWhenRowsCannotBeRead)
{
    store::DatasetModel model(db->myDocs, {{QStringLiteral("annotation"), QStringLiteral("Аннотация")}});
    EXPECT_FALSE(model.data(model.index(0, 0)).toString().isEmpty());
    db->MyServer.close();
    // Rows never shown cannot be read now: empty, and painting goes on.
    EXPECT_TRUE(model.data(model.index(kRows - 1, 0)).toString().isEmpty());
}

TEST_F(ListColumns, AShortListIsReadWholeInOneStatementAndRowsMovedAwayByKey)
{
    Dataset &docs = db->myDocs;
    const QString condition = QStringLiteral("fnum = '3' AND id % 3 = 0");
    docs.setFilterSQL(condition);
    ASSERT_GT(docs.recordCount(), 64); // more than one block of rows read by key
    const auto selects = [this] {
        Result r = db->MyServer.query(QStringLiteral("SHOW SESSION STATUS LIKE 'Com_select'"));
        return r.next() ? r.integer(1) : -1;
    };
    const qint64 before = selects();
    const std::vector<std::string> shown = contents(docs);
    EXPECT_EQ(selects() - before, 1);
    EXPECT_EQ(shown, wholeRows(condition, {}));

    // Changed elsewhere before being shown: one row moved to another fond, one deleted.
    docs.setFilterSQL(QStringLiteral("fnum = '4' AND id % 3 = 0"));
    const qlonglong moved = docs.valueAt(3, docs.fieldIndex(QStringLiteral("id"))).toLongLong();
    const qlonglong gone = docs.valueAt(5, docs.fieldIndex(QStringLiteral("id"))).toLongLong();
    other->execute(QStringLiteral("UPDATE documents SET fnum = '5', annotation = 'Перенесено' WHERE id = %1").arg(moved));
    other->execute(QStringLiteral("DELETE FROM documents WHERE id = %1").arg(gone));
    const int annotation = docs.fieldIndex(QStringLiteral("annotation"));
    EXPECT_EQ(docs.valueAt(0, annotation).toString(), QStringLiteral("Аннотация %1").arg(docs.valueAt(0, 0).toLongLong() - 1));
    EXPECT_EQ(docs.valueAt(3, annotation).toString(), QStringLiteral("Перенесено"));
    EXPECT_TRUE(docs.valueAt(5, annotation).isNull());
    EXPECT_EQ(docs.valueAt(5, docs.fieldIndex(QStringLiteral("id"))).toLongLong(), gone);
}

TEST_F(ListColumns, AConditionExpectedToSelectFewRowsReadsThemWholeInItsOneStatement)
{
    Dataset &docs = db->myDocs;
    const auto selects = [this] {
        Result r = db->MyServer.query(QStringLiteral("SHOW SESSION STATUS LIKE 'Com_select'"));
        return r.next() ? r.integer(1) : -1;
    };
    // A few rows, as many as few may be, and more: read again by the list's columns, the first
    // rows kept whole from the first statement.
    struct Case
    {
        QString condition;
        qint64 statements;
    };
    constexpr int kHeld = Dataset::kFewRows;
    for (const Case &c : {Case{QStringLiteral("fnum = '3' AND id < 60"), 1}, Case{QStringLiteral("fnum = '3'"), 1},
                          Case{QStringLiteral("fnum <> '3'"), 2}}) {
        SCOPED_TRACE(c.condition.toStdString());
        const qint64 before = selects();
        docs.setFilterSQL(c.condition, Dataset::ExpectedRows::Few);
        EXPECT_EQ(selects() - before, c.statements);
        const std::vector<std::string> first = contents(docs, kHeld);
        EXPECT_EQ(selects() - before, c.statements); // nothing read for them afterwards
        const std::vector<std::string> shown = contents(docs);
        EXPECT_TRUE(std::equal(first.begin(), first.end(), shown.begin()));
        EXPECT_EQ(shown, wholeRows(c.condition, {}));
    }
    ASSERT_GT(docs.recordCount(), kHeld);
}

TEST_F(ListColumns, SortingByAColumnNotKeptReadsItByTheListsConditionAndRowsMovedAwayByKey)
{
    Dataset &docs = db->myDocs;
    const int id = docs.fieldIndex(QStringLiteral("id"));
    const int annotation = docs.fieldIndex(QStringLiteral("annotation"));
    const auto status = [this](const char *name) {
        Result r = db->MyServer.query(QStringLiteral("SHOW SESSION STATUS LIKE '%1'").arg(QLatin1String(name)));
        return r.next() ? r.integer(1) : -1;
    };
    // Keys scattered (every seventh row) and keys close together (six rows of seven).
    for (const QString &condition : {QStringLiteral("fnum = '3'"), QStringLiteral("fnum <> '5'")}) {
        SCOPED_TRACE(condition.toStdString());
        docs.setLocalOrder({});
        docs.setFilterSQL(condition);
        ASSERT_GT(docs.recordCount(), 300);
        // Changed elsewhere since the list was read: one row moved to another fond and renamed,
        // one deleted, one added to this fond.
        const qlonglong moved = docs.valueAt(10, id).toLongLong();
        const qlonglong gone = docs.valueAt(20, id).toLongLong();
        other->execute(QStringLiteral("UPDATE documents SET fnum = '5', annotation = 'Ящик' WHERE id = %1").arg(moved));
        other->execute(QStringLiteral("DELETE FROM documents WHERE id = %1").arg(gone));
        other->execute(QStringLiteral("INSERT INTO documents (annotation, fnum) VALUES ('Аист', '3')"));

        const int listed = docs.recordCount();
        const qint64 selects = status("Com_select"), sent = status("Rows_sent");
        docs.setLocalOrder({{QStringLiteral("annotation")}});
        // The list's own condition once, the two rows it no longer yields by key, each row once
        // (the added one too, and a status row).
        EXPECT_EQ(status("Com_select") - selects, 2);
        EXPECT_LE(status("Rows_sent") - sent, listed + 2);
        ASSERT_EQ(docs.recordCount(), listed);
        EXPECT_EQ(docs.valueAt(listed - 1, id).toLongLong(), moved);
        EXPECT_EQ(docs.valueAt(listed - 1, annotation).toString(), QStringLiteral("Ящик"));
        // The deleted row keeps what the list read: no annotation, among the rows without one; the
        // added row is not in the list.
        for (int r = 0; r < listed; ++r) {
            if (docs.valueAt(r, id).toLongLong() == gone) {
                EXPECT_TRUE(r == 0 || docs.valueAt(r - 1, annotation).isNull());
            }
            EXPECT_NE(docs.valueAt(r, annotation).toString(), QStringLiteral("Аист"));
        }
        other->execute(QStringLiteral("DELETE FROM documents WHERE annotation = 'Аист'"));
    }
}

TEST_F(ListColumns, AFilterReadingIntegersSeesNullsAndSavedValues)
{
    Dataset &docs = db->myDocs;
    docs.setRecNo(1);
    docs.setValue(QStringLiteral("year"), 2020);
    docs.post();
    const auto countWhere = [&docs](const Dataset::RowPredicate &keep) {
        docs.setLocalFilter(keep);
        docs.setFiltered(true);
        return docs.recordCount();
    };
    EXPECT_EQ(countWhere([](const store::RowRef &row) { return row.integer(QStringLiteral("year")) == 2020; }), 1);
    const int nulls = countWhere([](const store::RowRef &row) { return row.value(QStringLiteral("year")).isNull(); });
    EXPECT_EQ(nulls, kRows / 5);
    EXPECT_EQ(countWhere([](const store::RowRef &row) { return !row.integer(QStringLiteral("year")); }), nulls);

    // Saved after a filter read the column, and changed elsewhere then read again.
    const auto in2020 = [](const store::RowRef &row) { return row.integer(QStringLiteral("year")) == 2020; };
    docs.setFiltered(false);
    docs.setRecNo(2);
    docs.setValue(QStringLiteral("year"), 2020);
    docs.post();
    EXPECT_EQ(countWhere(in2020), 2);
    other->execute(QStringLiteral("UPDATE documents SET year = 2020 WHERE year IS NULL"));
    docs.refresh();
    EXPECT_EQ(countWhere(in2020), 2 + nulls);
}
