/*
 * Exercises the list-of-documents dataset against a per-test database of four rows. It checks how
 * server SQL filters and sort keys rebuild the statement, and how local filters and orders rework
 * rows already fetched. It also covers detail sets that follow the master's current row, posting
 * with rollback on refusal, and read-only and empty states. Finally, the grid model built on the
 * dataset must keep rows, the current row and persistent indexes in step, and pass Qt's model
 * tester.
 */
#include "TestEnv.h"

#include "store/DBMod.h"
#include "store/Cp1251.h"
#include "store/DatasetModel.h"
#include "store/Error.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

using store::Dataset;
using store::DatasetState;

namespace {

class DatasetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets its own database name, so rows inserted or deleted by one test never
        // reach another.
        db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("ds")));
        // fnum, caption, year
        const std::tuple<const char *, const char *, int> rows[] = {
            {"2", "Парад", 1945}, {"10", "Демонстрация", 1960}, {"1", "Завод", 1930}, {"2", "Аэродром", 1941},
        };
        // fond_id is the integer form of fnum, so the server's ORDER BY fond_id puts "10" last (1,
        // 2, 2, 10), where text order would give 1, 10, 2, 2.
        for (const auto &[fnum, caption, year] : rows)
            db->MyServer.execute(QStringLiteral("INSERT INTO documents (fnum, fond_id, caption, year) VALUES "
                                                "(:f, :k, :c, :y)"),
                                 {{QStringLiteral("f"), QString::fromUtf8(fnum)},
                                  {QStringLiteral("k"), QString::fromUtf8(fnum).toInt()},
                                  {QStringLiteral("c"), QString::fromUtf8(caption)},
                                  {QStringLiteral("y"), year}});
        // Opening here means every test starts with all four rows fetched and the first one
        // current.
        db->myDocs.open();
    }

    // Reads one column by position for every row the dataset reports. Because recordCount and
    // valueAt follow the local filter and order, the list shows what a grid would show.
    QStringList column(Dataset &ds, const QString &name)
    {
        QStringList out;
        const int c = ds.fieldIndex(name);
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.valueAt(r, c).toString();
        return out;
    }

    // Owns the data module, so each test's datasets and connection are destroyed with the fixture.
    std::unique_ptr<TDBMod> db;
};

} // namespace

TEST_F(DatasetTest, StatementCarriesFilterAndSortKey)
{
    // The list reads its key and the columns it orders, filters and searches by; the rest when
    // shown.
    const QString select =
        QStringLiteral("SELECT `id`, `fond_id`, `opis_id`, `unit_id`, `list`, `year`, `caption` FROM documents");
    EXPECT_EQ(db->myDocs.statementText(), select + QStringLiteral(" ORDER BY fond_id, fnum"));
    // The numeric fond_id key gives 1, 2, 2, 10; the two "2" rows stay in insertion order.
    EXPECT_EQ(column(db->myDocs, QStringLiteral("fnum")), (QStringList{"1", "2", "2", "10"}));

    db->myDocs.setFilterSQL(QStringLiteral("fnum = '2'")); // an open query re-runs at once
    // The condition goes between FROM and ORDER BY, and the sort key stays attached.
    EXPECT_EQ(db->myDocs.statementText(), select + QStringLiteral(" WHERE fnum = '2' ORDER BY fond_id, fnum"));
    EXPECT_EQ(db->myDocs.recordCount(), 2);

    // The same text again does not re-query: a row added meanwhile stays unseen until a refresh.
    db->MyServer.execute(QStringLiteral("INSERT INTO documents (fnum, fond_id, caption) VALUES ('2', 2, 'Новый')"));
    // Identical text is taken as no change, so the row inserted just above is not fetched.
    db->myDocs.setFilterSQL(QStringLiteral("fnum = '2'"));
    EXPECT_EQ(db->myDocs.recordCount(), 2);
    // refresh re-runs the current statement: 2 old rows plus the new one give 3.
    db->myDocs.refresh();
    EXPECT_EQ(db->myDocs.recordCount(), 3);

    // A new sort key waits for the next opening.
    db->myDocs.setFilterSQL(QString());
    db->myDocs.setSortField(QStringLiteral("caption"));
    // The rows still come in fond_id order, so fnum "1" (Завод) is first until the dataset is
    // reopened.
    EXPECT_EQ(column(db->myDocs, QStringLiteral("fnum")).first(), QStringLiteral("1"));
    db->myDocs.close();
    db->myDocs.open();
    // After reopening, caption order puts Аэродром first among the five rows, including Новый
    // added above.
    EXPECT_EQ(column(db->myDocs, QStringLiteral("caption")).first(), QStringLiteral("Аэродром"));
    // A sort key that is not a plain column name is refused with Error, not pasted into the
    // statement.
    EXPECT_THROW(db->myDocs.setSortField(QStringLiteral("caption; DROP TABLE documents")), Error);
}

TEST_F(DatasetTest, LocalFilterOnYearAndLocalOrderWorkOnFetchedRows)
{
    db->myDocs.setLocalFilter([](const store::RowRef &row) { return row.value(QStringLiteral("year")).toInt() > 1940; });
    // Installing a predicate alone changes nothing; setFiltered decides whether it applies.
    EXPECT_EQ(db->myDocs.recordCount(), 4); // the switch is still off
    db->myDocs.setFiltered(true);
    // Only Завод (1930) fails year > 1940; the rest keep the server order 2, 2, 10.
    EXPECT_EQ(column(db->myDocs, QStringLiteral("caption")), (QStringList{"Парад", "Аэродром", "Демонстрация"}));

    // The flag false means ascending here, so captions come alphabetically.
    db->myDocs.setLocalOrder({{QStringLiteral("caption"), false}});
    EXPECT_EQ(column(db->myDocs, QStringLiteral("caption")), (QStringList{"Аэродром", "Демонстрация", "Парад"}));
    // true makes fond_id descending: Демонстрация (10) first, then the two fond 2 rows by caption
    // ascending.
    db->myDocs.setLocalOrder({{QStringLiteral("fond_id"), true}, {QStringLiteral("caption"), false}});
    EXPECT_EQ(column(db->myDocs, QStringLiteral("caption")), (QStringList{"Демонстрация", "Аэродром", "Парад"}));

    // Turning the filter off brings Завод back, but the local order stays: Демонстрация is still
    // first.
    db->myDocs.setFiltered(false);
    EXPECT_EQ(db->myDocs.recordCount(), 4);
    EXPECT_EQ(column(db->myDocs, QStringLiteral("caption")).first(), QStringLiteral("Демонстрация"));
}

TEST_F(DatasetTest, LocalOrderAgreesWithTheServersCollation)
{
    // A mix of Cyrillic with Ё, Ъ, Ь and Ukrainian І, Latin in both cases, digit strings,
    // underscore and №, where a naive code-point sort and the server's collation could disagree.
    const QStringList texts = {QStringLiteral("яблоко"), QStringLiteral("Ёж"), QStringLiteral("ель"),
                               QStringLiteral("Жук"),    QStringLiteral("apple"), QStringLiteral("Zebra"),
                               QStringLiteral("banana"), QStringLiteral("Ъ"),     QStringLiteral("э"),
                               QStringLiteral("12"),     QStringLiteral("2"),     QStringLiteral("Ь"),
                               QStringLiteral("Іван"),   QStringLiteral("_x"),    QStringLiteral("№1")};
    // Only these texts remain, so the comparison covers nothing else.
    db->MyServer.execute(QStringLiteral("DELETE FROM documents"));
    for (const QString &t : texts)
        db->MyServer.execute(QStringLiteral("INSERT INTO documents (caption) VALUES (:c)"), {{QStringLiteral("c"), t}});

    // The dataset is closed first because a new sort key only takes effect on the next open.
    db->myDocs.close();
    db->myDocs.setSortField(QStringLiteral("caption"));
    db->myDocs.open();
    const QStringList serverOrder = column(db->myDocs, QStringLiteral("caption"));
    db->myDocs.close();
    // Reopening by id gives insertion order, so the local order alone must produce the server's
    // sequence.
    db->myDocs.setSortField(QStringLiteral("id"));
    db->myDocs.open();
    db->myDocs.setLocalOrder({{QStringLiteral("caption"), false}});
    EXPECT_EQ(column(db->myDocs, QStringLiteral("caption")), serverOrder);
}

TEST_F(DatasetTest, DetailSetsFollowTheMasterAndTakeItsKeyOnAppend)
{
    db->myDocs.first();
    const qlonglong firstId = db->myDocs.value(QStringLiteral("id")).toLongLong();
    db->myDocs.next();
    const qlonglong secondId = db->myDocs.value(QStringLiteral("id")).toLongLong();
    db->MyServer.execute(QStringLiteral("INSERT INTO publications (doc_id, publication) VALUES (:d, 'Огонёк')"),
                         {{QStringLiteral("d"), firstId}});

    // myHistory is a detail of myDocs over publications. It holds only rows whose doc_id is the
    // master's current id.
    db->myHistory.open();
    EXPECT_EQ(db->myHistory.recordCount(), 0); // the second document is current
    db->myDocs.first();
    // Moving the master re-fetches the detail at once: the first document has the one publication.
    ASSERT_EQ(db->myHistory.recordCount(), 1);
    EXPECT_EQ(db->myHistory.value(QStringLiteral("publication")).toString(), QStringLiteral("Огонёк"));

    db->myDocs.next();
    // Append fills doc_id from the master's current row (the second document) before any value is
    // set.
    db->myHistory.append();
    EXPECT_EQ(db->myHistory.value(QStringLiteral("doc_id")).toLongLong(), secondId);
    db->myHistory.setValue(QStringLiteral("publication"), QStringLiteral("Правда"));
    db->myHistory.post();
    // The server-assigned key is read back into the posted row.
    EXPECT_GT(db->myHistory.value(QStringLiteral("id")).toLongLong(), 0);

    db->myDocs.first();
    // The new publication went to the second document, so the first still has exactly one.
    EXPECT_EQ(db->myHistory.recordCount(), 1);
    db->myDocs.next();
    EXPECT_EQ(db->myHistory.value(QStringLiteral("publication")).toString(), QStringLiteral("Правда"));
}

TEST_F(DatasetTest, NewRowKnowsItsIdAfterPostSoAnImageCanFollow)
{
    db->myPhotos.open();
    // myPhotos is opened first so its later append can take the master's key.
    db->myDocs.append();
    EXPECT_EQ(db->myDocs.state(), DatasetState::Insert);
    EXPECT_TRUE(db->myDocs.value(QStringLiteral("id")).isNull());
    db->myDocs.setValue(QStringLiteral("caption"), QStringLiteral("Новый снимок"));
    db->myDocs.post();
    // The key exists only after post. The photo appended below depends on this, since its doc_id
    // comes from the master's current row.
    const qlonglong id = db->myDocs.value(QStringLiteral("id")).toLongLong();
    store::Result r = db->MyServer.query(QStringLiteral("SELECT caption FROM documents WHERE id = %1").arg(id));
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.text(0), QStringLiteral("Новый снимок"));

    db->myPhotos.append();
    EXPECT_EQ(db->myPhotos.value(QStringLiteral("doc_id")).toLongLong(), id);
    // The bytes include zero and 0xFF, so any truncation at NUL or text recoding of the blob would
    // show in the read-back.
    db->myPhotos.setValue(QStringLiteral("thumb"), QByteArray("\x00\xff\x10", 3));
    db->myPhotos.post();
    store::Result p = db->MyServer.query(QStringLiteral("SELECT thumb FROM photos WHERE doc_id = %1").arg(id));
    ASSERT_TRUE(p.next());
    EXPECT_EQ(p.bytes(0), QByteArray("\x00\xff\x10", 3));
}

TEST_F(DatasetTest, RefusedSaveKeepsTheRowInItsStateWithItsValues)
{
    // Two cases refuse in the beforePost hook and one fails on a caption with characters outside
    // the code page; all must leave the row as typed.
    struct Case { const char *name; bool inserting; QString caption; bool hookThrows; };
    const Case cases[] = {
        {"hook refuses an edit", false, QStringLiteral("Исправлено"), true},
        {"hook refuses an insert", true, QStringLiteral("Новый"), true},
        {"text outside the code page", false, QStringLiteral("Пекин 北京"), false},
    };
    for (const Case &c : cases) {
        // The hook captures the case by reference and is replaced on each pass; in the third case
        // it does nothing, so the failure comes from encoding.
        db->myDocs.beforePost = [&] {
            if (c.hookThrows)
                throw Error(QStringLiteral("Invalid argument to date encode"));
        };
        db->myDocs.first();
        if (c.inserting)
            db->myDocs.append();
        // On a browsing row setValue enters Edit by itself, which is why the non-inserting cases
        // expect Edit.
        db->myDocs.setValue(QStringLiteral("caption"), c.caption);
        EXPECT_THROW(db->myDocs.post(), Error) << c.name;
        EXPECT_EQ(db->myDocs.state(), c.inserting ? DatasetState::Insert : DatasetState::Edit) << c.name;
        EXPECT_EQ(db->myDocs.value(QStringLiteral("caption")).toString(), c.caption) << c.name;
        // cancel discards the failed change and returns the dataset to Browse before the next
        // case.
        db->myDocs.cancel();
        // literal() yields the quoted text in the server's code page; it is decoded back to build
        // the query, which must find no row, so the refused edit reached nothing.
        store::Result r = db->MyServer.query(QStringLiteral("SELECT COUNT(*) FROM documents WHERE caption = ")
                                             + cp1251::decode(db->MyServer.literal(QStringLiteral("Исправлено"))));
        r.next();
        EXPECT_EQ(r.integer(0), 0) << c.name;
        // An insert that was cancelled leaves the count at the original four.
        EXPECT_EQ(db->myDocs.recordCount(), 4) << c.name;
    }
}

TEST_F(DatasetTest, ReadOnlyDatasetRefusesEveryChange)
{
    db->myDocs.setReadOnly(true);
    const std::function<void()> changes[] = {
        [&] { db->myDocs.edit(); },
        [&] { db->myDocs.append(); },
        [&] { db->myDocs.remove(); },
        [&] { db->myDocs.setValue(QStringLiteral("caption"), QStringLiteral("x")); },
    };
    for (const auto &change : changes) {
        try {
            // Each change must throw before touching state; reaching the next line means it was
            // accepted.
            change();
            ADD_FAILURE() << "change accepted";
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Cannot modify a read-only dataset"));
        }
    }
    // After four refusals the dataset never left Browse.
    EXPECT_EQ(db->myDocs.state(), DatasetState::Browse);
    db->myDocs.setReadOnly(false);
    EXPECT_NO_THROW(db->myDocs.edit());
}

TEST_F(DatasetTest, EmptyDatasetHasNoCurrentRowAndSaysSo)
{
    // A condition that is always false gives an open dataset with zero rows.
    db->myDocs.setFilterSQL(QStringLiteral("1 = 0"));
    EXPECT_TRUE(db->myDocs.isEmpty());
    // With no rows there is no current row, and value and remove throw rather than reading or
    // deleting anything.
    EXPECT_EQ(db->myDocs.recNo(), -1);
    EXPECT_THROW(db->myDocs.value(QStringLiteral("caption")), Error);
    EXPECT_THROW(db->myDocs.remove(), Error);
    db->MyThumbs.open();
    EXPECT_TRUE(db->MyThumbs.isEmpty());
}

TEST_F(DatasetTest, RemoveAndCancelKeepModelAndCurrentRowInStep)
{
    // The grid model shows one column, caption, under a Russian header.
    store::DatasetModel model(db->myDocs, {{QStringLiteral("caption"), QStringLiteral("Заголовок")}});
    EXPECT_EQ(model.rowCount(), 4);
    db->myDocs.setRecNo(2);
    // Appending adds a model row at once, and cancel removes it and puts the current row back at
    // 2.
    db->myDocs.append();
    EXPECT_EQ(model.rowCount(), 5);
    db->myDocs.cancel();
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(db->myDocs.recNo(), 2);

    const QString doomed = model.data(model.index(2, 0)).toString();
    // Remove deletes on the server and in the model; the current index stays 2, now the row that
    // followed.
    db->myDocs.remove();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(db->myDocs.recNo(), 2);
    store::Result r = db->MyServer.query(QStringLiteral("SELECT COUNT(*) FROM documents"));
    r.next();
    EXPECT_EQ(r.integer(0), 3);
    // Captions in the fixture are unique, so the removed caption must appear nowhere.
    for (int i = 0; i < model.rowCount(); ++i)
        EXPECT_NE(model.data(model.index(i, 0)).toString(), doomed);
}

TEST_F(DatasetTest, RefusedConditionLeavesTheListAsItWas)
{
    db->myDocs.setFilterSQL(QStringLiteral("fnum = '2'"));
    // A condition the server rejects throws DbError and keeps the previous filter, rows and
    // current row.
    EXPECT_THROW(db->myDocs.setFilterSQL(QStringLiteral("no_such_column = 1")), DbError);
    EXPECT_EQ(db->myDocs.filterSQL(), QStringLiteral("fnum = '2'"));
    EXPECT_EQ(db->myDocs.recordCount(), 2);
    EXPECT_EQ(db->myDocs.value(QStringLiteral("fnum")).toString(), QStringLiteral("2"));
}

TEST_F(DatasetTest, ResortKeepsTheCurrentRowAndTheGridsIndexesOnTheSameDocument)
{
    store::DatasetModel model(db->myDocs, {{QStringLiteral("caption"), QStringLiteral("Заголовок")}});
    // Завод is row 0 in the starting order.
    db->myDocs.locate(QStringLiteral("caption"), QStringLiteral("Завод"));
    const QPersistentModelIndex held = model.index(db->myDocs.recNo(), 0);
    int resets = 0;
    // Counting resets shows whether the model re-sorts as a layout change instead of a full reset.
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    // Descending captions give Парад, Завод, Демонстрация, Аэродром, so Завод moves from row 0 to
    // row 1, and both the current row and the persistent index must follow it.
    db->myDocs.setLocalOrder({{QStringLiteral("caption"), true}});
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(db->myDocs.value(QStringLiteral("caption")).toString(), QStringLiteral("Завод"));
    EXPECT_EQ(held.row(), db->myDocs.recNo());
    EXPECT_EQ(held.data().toString(), QStringLiteral("Завод"));
}

namespace {
QStringList g_modelWarnings;
// The model tester in Warning mode reports breaches through Qt's message log, so only warnings and
// worse are collected; debug and info output is ignored.
void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_modelWarnings << message;
}
} // namespace

TEST_F(DatasetTest, GridModelKeepsItsContractThroughEveryChange)
{
    store::DatasetModel model(db->myDocs, {{QStringLiteral("caption"), QStringLiteral("Заголовок")}});
    g_modelWarnings.clear();
    // The handler is installed before the tester exists and restored after it is destroyed, so all
    // its checks are captured.
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    {
        // The tester checks the model's signals and data after each change below.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        db->myDocs.last();
        db->myDocs.append();
        db->myDocs.cancel();
        db->myDocs.last();
        // Removing the last row forces the current row to move back instead of forward.
        db->myDocs.remove(); // the last row
        db->myDocs.setLocalOrder({{QStringLiteral("caption"), true}});
        db->myDocs.setLocalFilter([](const store::RowRef &r) { return r.value(QStringLiteral("year")).toInt() > 1940; });
        db->myDocs.setFiltered(true);
        // An SQL filter on a locally filtered and ordered dataset re-runs the query under the same
        // local settings.
        db->myDocs.setFilterSQL(QStringLiteral("fnum = '2'"));
        db->myDocs.close();
        db->myDocs.open();
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_modelWarnings.isEmpty()) << g_modelWarnings.join(u'\n').toStdString();
}
