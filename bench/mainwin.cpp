// The main window's list commands on a large catalogue, each beside the bare work it needs:
// filling the fonds tree, choosing a fond, an inventory or a file unit, a quick search, the year
// filter, the full list again and a re-sort by a column title; the time from a data module's
// connection to the list shown, with the resident memory that the open list holds (rss_rise_MB,
// bytes_per_row); the longest pause while the grid is scrolled from top to bottom and back; and
// the one-time indexing of a catalogue made without the newer indexes.
//
// The SQL references read the very statement the list sends (the list's own columns, its
// condition and order) through the C API alone, and with whole_rows:1 the same condition and
// order over every column, as a list keeping whole rows would.
//
// 100,000 documents unless TALVIRA_BENCH_DOCUMENTS says otherwise, e.g.
//   TALVIRA_BENCH_DOCUMENTS=1000000 ./build/bench/bench_mainwin

#include "PlainRows.h"
#include "MainWindowFixture.h"
#include "ProcessMemory.h"
#include "Synthetic.h"
#include "TestEnv.h"

#include "app/MainFrm.h"
#include "app/Navigator.h"
#include "app/SearchBar.h"
#include "store/Catalogue.h"
#include "store/Collation.h"
#include "store/Cp1251.h"
#include "store/DBMod.h"
#include "store/NavigatorRules.h"
#include "store/SearchRules.h"
#include "ui/NumberEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTreeView>

#include <mysql.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <numeric>
#include <string>
#include <vector>

namespace {

using benchenv::documentCount;

// The catalogue every benchmark here reads, filled once.
const QString &filledCatalogue()
{
    static const QString name = [] {
        const QString database = QStringLiteral("bench_mainwin");
        testenv::createCatalogue(database);
        auto connection = testenv::connect(database);
        synthetic::fillDocuments(*connection, documentCount());
        // A word in every title, and a rare one in one title of ten thousand.
        connection->execute(QStringLiteral("UPDATE documents SET caption = CONCAT(caption, "
                                           "IF(id % 10000 = 0, ' Сенная улица', ' улица'))"));
        // The first statements after a bulk fill wait for the server to write its pages out;
        // that is the fill's cost, not the first benchmark's.
        connection->execute(QStringLiteral("FLUSH TABLES"));
        benchenv::plainRows(*connection, "SELECT COUNT(*), SUM(LENGTH(caption)), SUM(year) FROM documents");
        return database;
    }();
    return name;
}

using Fixture = benchenv::MainWindowFixture;

Fixture &fixture()
{
    return benchenv::mainWindowOver(filledCatalogue());
}

// The process's resident memory now, beside a benchmark's figures.
void residentAfter(benchmark::State &state)
{
    state.counters["rss_MB"] = double(benchenv::statusKb("VmRSS:")) / 1024;
}

// A statement read through the C API alone, every cell copied into plain rows.
size_t plainRows(const store::Connection &connection, const QByteArray &sql)
{
    return benchenv::plainRows(connection, sql).size();
}


// The statement the list sends once `show` has run, with the read of the new current row's
// thumbnail that the window does after it. With whole_rows, the list's condition and order over
// every column instead: what a list that keeps whole rows would read.
struct ListStatements
{
    QByteArray list;
    QByteArray thumb;
};

ListStatements statementsAfter(Fixture &f, bool wholeRows, const std::function<void()> &show)
{
    show();
    store::Dataset &docs = f.db->myDocs;
    const QByteArray id = docs.isEmpty() ? "0" : QByteArray::number(docs.value(QStringLiteral("id")).toLongLong());
    QString list = docs.statementText();
    if (wholeRows)
        list = QStringLiteral("SELECT *") + list.mid(list.indexOf(QStringLiteral(" FROM ")));
    return {cp1251::encode(list), "SELECT doc_id, thumb FROM photos WHERE doc_id = " + id};
}

void readBoth(Fixture &f, const ListStatements &s)
{
    benchmark::DoNotOptimize(plainRows(f.db->MyServer, s.list));
    benchmark::DoNotOptimize(plainRows(f.db->MyServer, s.thumb));
}

// Inventory and file unit nodes under the first two fonds that have them, the tree expanded.
QModelIndex childNode(Fixture &f, const QModelIndex &parent, int row)
{
    f.window->navigator().tvNavTreeExpanding(parent);
    return f.window->navigator().model().index(row, 0, parent);
}

std::array<QModelIndex, 2> nodesAtLevel(Fixture &f, int level)
{
    f.window->navigator().FillFonds();
    QStandardItemModel &model = f.window->navigator().model();
    const QModelIndex root = model.index(0, 0);
    std::array<QModelIndex, 2> nodes;
    for (int n = 0; n < 2; ++n) {
        QModelIndex node = model.index(n + 1, 0, root);
        for (int l = 1; l < level; ++l)
            node = childNode(f, node, 0);
        nodes[size_t(n)] = node;
    }
    return nodes;
}

void showAll(Fixture &f)
{
    f.db->myDocs.setLocalOrder({});
    f.window->navigator().N4Click();
}

// ---- from the connection to the list shown: a data module and a main window of their own

void BM_StartToList(benchmark::State &state)
{
    const QString &database = filledCatalogue();
    long rise = 0;
    int rows = 0;
    for (auto _ : state) {
        const long before = benchenv::statusKb("VmRSS:");
        auto db = testenv::openDataModule(database);
        auto window = std::make_unique<TMainFrm>();
        window->setDataModule(*db);
        window->resize(1000, 700);
        window->show();
        QApplication::processEvents();
        state.PauseTiming();
        rows = db->myDocs.recordCount();
        // The first showing's rise: later ones reuse what the first gave back to the heap.
        rise = std::max(rise, benchenv::statusKb("VmRSS:") - before);
        window.reset();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["rss_rise_MB"] = double(rise) / 1024;
    state.counters["bytes_per_row"] = rows > 0 ? double(rise) * 1024 / rows : 0;
    state.counters["peak_MB"] = double(benchenv::statusKb("VmHWM:")) / 1024;
}
// First, before the other benchmarks' window holds its own list.
BENCHMARK(BM_StartToList)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- what the process holds with the list, the navigator and the details shown (before any
// reference below reads rows of its own)

void BM_ResidentWithListShown(benchmark::State &state)
{
    Fixture &f = fixture();
    showAll(f);
    f.window->navigator().FillFonds();
    QApplication::processEvents();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.db->myDocs.recordCount());
    state.counters["rows"] = f.db->myDocs.recordCount();
    state.counters["rss_shown_MB"] = double(benchenv::statusKb("VmRSS:")) / 1024;
    state.counters["peak_MB"] = double(benchenv::statusKb("VmHWM:")) / 1024;
}
BENCHMARK(BM_ResidentWithListShown)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- filling the fonds tree

void BM_FillFondsTree(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        f.window->navigator().FillFonds();
    state.counters["fonds"] = f.window->navigator().model().rowCount(f.window->navigator().model().index(0, 0));
}
BENCHMARK(BM_FillFondsTree)->Unit(benchmark::kMillisecond);

void BM_FillFondsTreeSql(benchmark::State &state)
{
    Fixture &f = fixture();
    const QByteArray sql = navigator::fondsStatement().toLatin1();
    for (auto _ : state)
        benchmark::DoNotOptimize(plainRows(f.db->MyServer, sql));
}
BENCHMARK(BM_FillFondsTreeSql)->Unit(benchmark::kMillisecond);

// ---- choosing a navigator node: the list re-read with the node's condition and order

void selectNodes(benchmark::State &state, int level)
{
    Fixture &f = fixture();
    showAll(f);
    const std::array<QModelIndex, 2> nodes = nodesAtLevel(f, level);
    int i = 0;
    for (auto _ : state)
        f.window->tvNavTree->setCurrentIndex(nodes[size_t(i++ % 2)]);
    state.counters["rows"] = f.db->myDocs.recordCount();
    residentAfter(state);
}

void selectNodesSql(benchmark::State &state, int level)
{
    Fixture &f = fixture();
    showAll(f);
    const std::array<QModelIndex, 2> nodes = nodesAtLevel(f, level);
    ListStatements sql[2];
    for (int n = 0; n < 2; ++n)
        sql[n] = statementsAfter(f, state.range(0) != 0,
                                 [&] { f.window->tvNavTree->setCurrentIndex(nodes[size_t(n)]); });
    int i = 0;
    for (auto _ : state)
        readBoth(f, sql[i++ % 2]);
}

void BM_SelectFondNode(benchmark::State &state) { selectNodes(state, 1); }
void BM_SelectFondNodeSql(benchmark::State &state) { selectNodesSql(state, 1); }
void BM_SelectOpisNode(benchmark::State &state) { selectNodes(state, 2); }
void BM_SelectOpisNodeSql(benchmark::State &state) { selectNodesSql(state, 2); }
void BM_SelectUnitNode(benchmark::State &state) { selectNodes(state, 3); }
void BM_SelectUnitNodeSql(benchmark::State &state) { selectNodesSql(state, 3); }
BENCHMARK(BM_SelectFondNode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectFondNodeSql)->Unit(benchmark::kMillisecond)->ArgName("whole_rows")->Arg(0)->Arg(1);
BENCHMARK(BM_SelectOpisNode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectOpisNodeSql)->Unit(benchmark::kMillisecond)->ArgName("whole_rows")->Arg(0)->Arg(1);
BENCHMARK(BM_SelectUnitNode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectUnitNodeSql)->Unit(benchmark::kMillisecond)->ArgName("whole_rows")->Arg(0)->Arg(1);

// ---- "Показать полный список": from a fond's list back to every document

void BM_ShowFullList(benchmark::State &state)
{
    Fixture &f = fixture();
    const std::array<QModelIndex, 2> fonds = nodesAtLevel(f, 1);
    for (auto _ : state) {
        state.PauseTiming();
        f.window->tvNavTree->setCurrentIndex(fonds[0]);
        state.ResumeTiming();
        f.window->navigator().N4Click();
    }
    state.counters["rows"] = f.db->myDocs.recordCount();
    residentAfter(state);
}
BENCHMARK(BM_ShowFullList)->Unit(benchmark::kMillisecond);

// «Все фонды» chosen in the tree after a fond.
void BM_AllFondsNode(benchmark::State &state)
{
    Fixture &f = fixture();
    const std::array<QModelIndex, 2> fonds = nodesAtLevel(f, 1);
    const QModelIndex root = fonds[0].parent();
    for (auto _ : state) {
        state.PauseTiming();
        f.window->tvNavTree->setCurrentIndex(fonds[0]);
        state.ResumeTiming();
        f.window->tvNavTree->setCurrentIndex(root);
    }
    state.counters["rows"] = f.db->myDocs.recordCount();
    residentAfter(state);
}
BENCHMARK(BM_AllFondsNode)->Unit(benchmark::kMillisecond);

void BM_ShowFullListSql(benchmark::State &state)
{
    Fixture &f = fixture();
    const ListStatements sql = statementsAfter(f, state.range(0) != 0, [&] { showAll(f); });
    for (auto _ : state)
        readBoth(f, sql);
}
BENCHMARK(BM_ShowFullListSql)->Unit(benchmark::kMillisecond)->ArgName("whole_rows")->Arg(0)->Arg(1);

// ---- the quick search over every caption, from the full list, as typed into the search box and
// sent with Enter; each beside the server giving the same rows (the list's statement with the
// search's condition) in the same run.

// Two words that alternate, so that each search chooses other rows.
const QString kWords[2] = {QStringLiteral("площади"), QStringLiteral("завода")};

struct QuickCase
{
    QString typed;
    QString within;  // searched first, then `typed` "в текущем разделе"
    int yearOp = 0;  // the year filter's operator, with 1950
};

const QuickCase &quickCase(int index)
{
    static const QuickCase cases[] = {
        {QStringLiteral("Сенная"), QString(), 0},                    // 0: a rare word
        {QStringLiteral("улица"), QString(), 0},                     // 1: a word in every title
        {QStringLiteral("площади завода"), QString(), 0},            // 2: two words
        {QStringLiteral("\"Красной площади\""), QString(), 0},      // 3: a phrase
        {QStringLiteral("площади"), QStringLiteral("завода"), 0},    // 4: within the current section
        {QStringLiteral("площади"), QString(), 1},                   // 5: with the year filter
    };
    return cases[index];
}

void typeQuickSearch(Fixture &f, const QuickCase &c, bool prepare)
{
    SearchBar &bar = f.window->searchBar();
    if (prepare) {
        bar.edSearchEscape();
        bar.cbYear->setCurrentIndex(c.yearOp);
        bar.edYear->setValue(1950);
        bar.chbHere->setChecked(false);
        if (!c.within.isEmpty()) {
            bar.edSearch->setText(c.within);
            bar.edSearchEnter();
            bar.chbHere->setChecked(true);
        }
        bar.edSearch->setText(c.typed);
        return;
    }
    bar.edSearchEnter();
}

void leaveQuickSearch(Fixture &f)
{
    SearchBar &bar = f.window->searchBar();
    bar.chbHere->setChecked(false);
    bar.cbYear->setCurrentIndex(0);
    bar.edSearchEscape();
}

void BM_QuickSearch(benchmark::State &state)
{
    Fixture &f = fixture();
    showAll(f);
    const QuickCase &c = quickCase(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        typeQuickSearch(f, c, true);
        state.ResumeTiming();
        typeQuickSearch(f, c, false);
    }
    state.counters["rows"] = f.db->myDocs.recordCount();
    residentAfter(state);
    leaveQuickSearch(f);
}
BENCHMARK(BM_QuickSearch)->Unit(benchmark::kMillisecond)->ArgName("case")->DenseRange(0, 5);

void BM_QuickSearchSql(benchmark::State &state)
{
    Fixture &f = fixture();
    showAll(f);
    const QuickCase &c = quickCase(int(state.range(0)));
    const ListStatements sql = statementsAfter(f, false, [&] {
        typeQuickSearch(f, c, true);
        typeQuickSearch(f, c, false);
    });
    leaveQuickSearch(f);
    for (auto _ : state)
        readBoth(f, sql);
}
BENCHMARK(BM_QuickSearchSql)->Unit(benchmark::kMillisecond)->ArgName("case")->DenseRange(0, 5);

// ---- Esc in the search box: from a search's rows back to every document

void BM_SearchEscape(benchmark::State &state)
{
    Fixture &f = fixture();
    showAll(f);
    SearchBar &bar = f.window->searchBar();
    for (auto _ : state) {
        state.PauseTiming();
        bar.edSearch->setText(QStringLiteral("площади"));
        bar.edSearchEnter();
        state.ResumeTiming();
        bar.edSearchEscape();
    }
    state.counters["rows"] = f.db->myDocs.recordCount();
    residentAfter(state);
}
BENCHMARK(BM_SearchEscape)->Unit(benchmark::kMillisecond);

// ---- the advanced search by title (two words), from the full list

void BM_AdvancedSearchByTitle(benchmark::State &state)
{
    Fixture &f = fixture();
    showAll(f);
    search::AdvancedCriteria criteria;
    criteria.title = QStringLiteral("Кирова станка");
    for (auto _ : state) {
        state.PauseTiming();
        f.db->myDocs.setFilterSQL(QString());
        state.ResumeTiming();
        search::advancedSearch(f.db->myDocs, criteria);
    }
    state.counters["rows"] = f.db->myDocs.recordCount();
    residentAfter(state);
    f.db->myDocs.setFilterSQL(QString());
}
BENCHMARK(BM_AdvancedSearchByTitle)->Unit(benchmark::kMillisecond);

void BM_AdvancedSearchByTitleSql(benchmark::State &state)
{
    Fixture &f = fixture();
    showAll(f);
    search::AdvancedCriteria criteria;
    criteria.title = QStringLiteral("Кирова станка");
    const ListStatements sql = statementsAfter(f, false, [&] { search::advancedSearch(f.db->myDocs, criteria); });
    f.db->myDocs.setFilterSQL(QString());
    for (auto _ : state)
        readBoth(f, sql);
}
BENCHMARK(BM_AdvancedSearchByTitleSql)->Unit(benchmark::kMillisecond);

// ---- the year filter ("равен" a year, two years in turn) over the full list, on the client

void BM_YearFilter(benchmark::State &state)
{
    Fixture &f = fixture();
    showAll(f);
    SearchBar &bar = f.window->searchBar();
    bar.cbYear->setCurrentIndex(1);
    int i = 0;
    for (auto _ : state)
        bar.edYear->setValue(1950 + i++ % 2);
    state.counters["rows"] = f.db->myDocs.recordCount();
    residentAfter(state);
    bar.cbYear->setCurrentIndex(0);
}
BENCHMARK(BM_YearFilter)->Unit(benchmark::kMillisecond);

// The server giving the same rows: the full list's statement with the year condition.
void BM_YearFilterSql(benchmark::State &state)
{
    Fixture &f = fixture();
    showAll(f);
    const QString listed = f.db->myDocs.statementText();
    const qsizetype order = listed.indexOf(QStringLiteral(" ORDER BY "));
    QByteArray sql[2];
    for (int n = 0; n < 2; ++n)
        sql[n] = cp1251::encode(listed.left(order) + QStringLiteral(" WHERE year = ") + QString::number(1950 + n)
                                + listed.mid(order));
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(plainRows(f.db->MyServer, sql[i++ % 2]));
}
BENCHMARK(BM_YearFilterSql)->Unit(benchmark::kMillisecond);

// A plain loop over the same rows' years, already in a vector.
void BM_YearFilterPlainLoop(benchmark::State &state)
{
    Fixture &f = fixture();
    showAll(f);
    const store::Dataset &docs = f.db->myDocs;
    const int column = docs.fieldIndex(QStringLiteral("year"));
    std::vector<std::optional<int>> years;
    years.reserve(size_t(docs.recordCount()));
    for (int r = 0; r < docs.recordCount(); ++r) {
        const QVariant v = docs.valueAt(r, column);
        years.push_back(v.isNull() ? std::nullopt : std::optional<int>(v.toInt()));
    }
    int i = 0;
    for (auto _ : state) {
        const int year = 1950 + i++ % 2;
        std::vector<int> passed;
        for (size_t r = 0; r < years.size(); ++r)
            if (search::yearPasses(years[r], 1, year))
                passed.push_back(int(r));
        benchmark::DoNotOptimize(passed.data());
    }
}
BENCHMARK(BM_YearFilterPlainLoop)->Unit(benchmark::kMillisecond);

// ---- a click on the "Заголовок" title: every listed row re-sorted on the client

constexpr int kCaptionColumn = 4;
constexpr int kInventoryColumn = 1;

// The first click on the title, the list ordered by another column before it.
void BM_TitleClickResort(benchmark::State &state)
{
    Fixture &f = fixture();
    showAll(f);
    // The very first click sorts the whole list; the list keeps that order for the clicks after.
    static double firstClick = [&] {
        f.window->MainGridTitleClick(kInventoryColumn);
        QElapsedTimer first;
        first.start();
        f.window->MainGridTitleClick(kCaptionColumn);
        return double(first.nsecsElapsed()) / 1e6;
    }();
    state.counters["first_click_ms"] = firstClick;
    for (auto _ : state) {
        state.PauseTiming();
        f.window->MainGridTitleClick(kInventoryColumn);
        state.ResumeTiming();
        f.window->MainGridTitleClick(kCaptionColumn);
    }
    state.counters["rows"] = f.db->myDocs.recordCount();
    residentAfter(state);
}
BENCHMARK(BM_TitleClickResort)->Unit(benchmark::kMillisecond);

// A search's rows in the title order either way (the search sent again with the order in force).
void BM_TitleOrderedSearch(benchmark::State &state)
{
    Fixture &f = fixture();
    showAll(f);
    SearchBar &bar = f.window->searchBar();
    f.window->MainGridTitleClick(kCaptionColumn);
    if (state.range(0) != 0)
        f.window->MainGridTitleClick(kCaptionColumn);
    int i = 0;
    for (auto _ : state) {
        bar.edSearch->setText(kWords[i++ % 2]);
        bar.edSearchEnter();
    }
    state.counters["rows"] = f.db->myDocs.recordCount();
    residentAfter(state);
    leaveQuickSearch(f);
}
BENCHMARK(BM_TitleOrderedSearch)->Unit(benchmark::kMillisecond)->ArgName("descending")->Arg(0)->Arg(1);

void BM_TitleOrderedSearchSql(benchmark::State &state)
{
    Fixture &f = fixture();
    showAll(f);
    SearchBar &bar = f.window->searchBar();
    QByteArray sql[2];
    for (int n = 0; n < 2; ++n) {
        bar.edSearch->setText(kWords[n]);
        bar.edSearchEnter();
        const QString listed = f.db->myDocs.statementText();
        sql[n] = cp1251::encode(listed.left(listed.indexOf(QStringLiteral(" ORDER BY ")))
                                + (state.range(0) != 0 ? QStringLiteral(" ORDER BY caption DESC")
                                                       : QStringLiteral(" ORDER BY caption")));
    }
    leaveQuickSearch(f);
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(plainRows(f.db->MyServer, sql[i++ % 2]));
}
BENCHMARK(BM_TitleOrderedSearchSql)->Unit(benchmark::kMillisecond)->ArgName("descending")->Arg(0)->Arg(1);

// The same rows' captions sorted with std::stable_sort by the catalogue's collation.
void BM_TitleClickResortPlainSort(benchmark::State &state)
{
    Fixture &f = fixture();
    showAll(f);
    const store::Dataset &docs = f.db->myDocs;
    const int caption = docs.fieldIndex(QStringLiteral("caption"));
    std::vector<std::string> captions;
    for (int r = 0; r < docs.recordCount(); ++r) {
        const QByteArray bytes = cp1251::encode(docs.valueAt(r, caption).toString());
        captions.emplace_back(bytes.constData(), size_t(bytes.size()));
    }
    for (auto _ : state) {
        std::vector<std::string> keys(captions.size());
        for (size_t r = 0; r < captions.size(); ++r)
            keys[r] = collation::sortKey(captions[r].data(), qsizetype(captions[r].size()));
        std::vector<int> order(captions.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_TitleClickResortPlainSort)->Unit(benchmark::kMillisecond);

// The server ordering the list by caption: the list's statement with that order.
void BM_TitleClickResortSql(benchmark::State &state)
{
    Fixture &f = fixture();
    showAll(f);
    const QString listed = f.db->myDocs.statementText();
    const QByteArray sql = cp1251::encode(listed.left(listed.indexOf(QStringLiteral(" ORDER BY ")))
                                          + QStringLiteral(" ORDER BY caption"));
    for (auto _ : state)
        benchmark::DoNotOptimize(plainRows(f.db->MyServer, sql));
}
BENCHMARK(BM_TitleClickResortSql)->Unit(benchmark::kMillisecond);

// The same title clicked again: the order turned over.
void BM_TitleClickTurnOver(benchmark::State &state)
{
    Fixture &f = fixture();
    showAll(f);
    f.window->MainGridTitleClick(kCaptionColumn);
    for (auto _ : state)
        f.window->MainGridTitleClick(kCaptionColumn);
    state.counters["rows"] = f.db->myDocs.recordCount();
    residentAfter(state);
}
BENCHMARK(BM_TitleClickTurnOver)->Unit(benchmark::kMillisecond);

// ---- what keeping the whole list costs a save and an import of 200 documents: the same work
// with the whole list kept (keeps:1) and not (keeps:0), each followed by a quick search, the
// first after the change.

// The change timed as `counter`, then the first quick search after it, with the whole list kept
// (keeps:1) or not (keeps:0).
void changeThenSearch(benchmark::State &state, const char *counter, const std::function<void(store::Dataset &, int)> &change)
{
    Fixture &f = fixture();
    showAll(f);
    store::Dataset &docs = f.db->myDocs;
    docs.setKeepsWholeList(state.range(0) != 0);
    docs.refresh();
    SearchBar &bar = f.window->searchBar();
    QElapsedTimer clock;
    double changing = 0, searching = 0;
    int i = 0;
    for (auto _ : state) {
        clock.start();
        change(docs, i++);
        changing += double(clock.nsecsElapsed()) / 1e6;
        clock.start();
        bar.edSearch->setText(QStringLiteral("Сенная"));
        bar.edSearchEnter();
        searching += double(clock.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        bar.edSearchEscape();
        state.ResumeTiming();
    }
    state.counters[counter] = changing / double(state.iterations());
    state.counters["search_after_ms"] = searching / double(state.iterations());
    residentAfter(state);
    docs.setKeepsWholeList(true);
}

void BM_SaveThenSearch(benchmark::State &state)
{
    changeThenSearch(state, "save_ms", [](store::Dataset &docs, int i) {
        docs.setRecNo(1000 + i);
        docs.edit();
        docs.setValue(QStringLiteral("caption"), QStringLiteral("Сенная площадь %1").arg(i));
        docs.post();
    });
}
BENCHMARK(BM_SaveThenSearch)->Unit(benchmark::kMillisecond)->ArgName("keeps")->Arg(0)->Arg(1)->Iterations(5);

void BM_Add200ThenSearch(benchmark::State &state)
{
    changeThenSearch(state, "add200_ms", [](store::Dataset &docs, int) {
        // As the import adds a document for each file (its images aside).
        for (int n = 0; n < 200; ++n) {
            docs.append();
            docs.setValue(QStringLiteral("fnum"), QStringLiteral("1"));
            docs.setValue(QStringLiteral("onum"), QStringLiteral("1"));
            docs.setValue(QStringLiteral("dnum"), QStringLiteral("1"));
            docs.setValue(QStringLiteral("list"), n + 1);
            docs.setValue(QStringLiteral("caption"), QStringLiteral("Сенная, снимок %1").arg(n));
            docs.post();
        }
    });
}
BENCHMARK(BM_Add200ThenSearch)->Unit(benchmark::kMillisecond)->ArgName("keeps")->Arg(0)->Arg(1)->Iterations(2);

// ---- resident memory after every action above, repeated: no growth from one round to the next

void BM_ResidentOverRounds(benchmark::State &state)
{
    Fixture &f = fixture();
    showAll(f);
    SearchBar &bar = f.window->searchBar();
    const std::array<QModelIndex, 2> fonds = nodesAtLevel(f, 1);
    const QModelIndex root = fonds[0].parent();
    double first = 0, last = 0, highest = 0;
    const auto note = [&] {
        const double mb = double(benchenv::statusKb("VmRSS:")) / 1024;
        highest = std::max(highest, mb);
    };
    int round = 0;
    for (auto _ : state) {
        for (int c = 0; c < 6; ++c) {
            typeQuickSearch(f, quickCase(c), true);
            typeQuickSearch(f, quickCase(c), false);
            note();
            leaveQuickSearch(f);
            note();
        }
        f.window->tvNavTree->setCurrentIndex(fonds[0]);
        note();
        f.window->tvNavTree->setCurrentIndex(root);
        note();
        f.window->MainGridTitleClick(kCaptionColumn);
        note();
        f.window->MainGridTitleClick(kCaptionColumn);
        note();
        f.window->MainGridTitleClick(kInventoryColumn);
        note();
        bar.cbYear->setCurrentIndex(1);
        note();
        bar.cbYear->setCurrentIndex(0);
        const double now = double(benchenv::statusKb("VmRSS:")) / 1024;
        (round++ == 0 ? first : last) = now;
    }
    state.counters["rss_first_round_MB"] = first;
    state.counters["rss_last_round_MB"] = last;
    state.counters["rss_highest_MB"] = highest;
}
BENCHMARK(BM_ResidentOverRounds)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- the grid scrolled as staff do: the scroll bar's thumb dragged from top to bottom and back,
// then Page Down and Page Up through the list's first pages (each moving the current row, so the
// details and the thumbnail follow); the longest single step is the longest stall of the window.

void BM_ScrollGrid(benchmark::State &state)
{
    Fixture &f = fixture();
    showAll(f);
    QScrollBar *bar = f.window->MainGrid->verticalScrollBar();
    f.window->MainGrid->setFocus();
    double longest = 0, total = 0;
    int steps = 0;
    const auto step = [&](const std::function<void()> &move) {
        QElapsedTimer timer;
        timer.start();
        move();
        f.window->MainGrid->viewport()->repaint();
        QApplication::processEvents();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        longest = std::max(longest, ms);
        total += ms;
        ++steps;
    };
    constexpr int kThumbSteps = 500, kPages = 200;
    for (auto _ : state) {
        for (int i = 0; i <= kThumbSteps; ++i)
            step([&] { bar->setValue(int(qint64(bar->maximum()) * i / kThumbSteps)); });
        for (int i = kThumbSteps; i >= 0; --i)
            step([&] { bar->setValue(int(qint64(bar->maximum()) * i / kThumbSteps)); });
        for (int i = 0; i < kPages; ++i)
            step([&] { QTest::keyClick(f.window->MainGrid, Qt::Key_PageDown); });
        step([&] { QTest::keyClick(f.window->MainGrid, Qt::Key_End, Qt::ControlModifier); });
        for (int i = 0; i < kPages; ++i)
            step([&] { QTest::keyClick(f.window->MainGrid, Qt::Key_PageUp); });
        step([&] { QTest::keyClick(f.window->MainGrid, Qt::Key_Home, Qt::ControlModifier); });
    }
    state.counters["steps"] = steps;
    state.counters["max_step_ms"] = longest;
    state.counters["mean_step_ms"] = steps > 0 ? total / steps : 0;
}
BENCHMARK(BM_ScrollGrid)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- an older catalogue given the newer indexes at start (last: it rebuilds the table)

void BM_AddMissingIndexes(benchmark::State &state)
{
    Fixture &f = fixture();
    f.db->myDocs.close();
    auto connection = testenv::connect(filledCatalogue());
    for (auto _ : state) {
        state.PauseTiming();
        QStringList drops;
        for (const QString &index : store::documentIndexes())
            drops << QStringLiteral("DROP INDEX ") + index.section(QLatin1Char(' '), 0, 0);
        connection->execute(QStringLiteral("ALTER TABLE documents ") + drops.join(QStringLiteral(", ")));
        state.ResumeTiming();
        store::addMissingDocumentIndexes(*connection);
    }
}
BENCHMARK(BM_AddMissingIndexes)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
