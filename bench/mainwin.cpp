// The main window's list commands on a large catalogue, each beside the bare work it needs:
// filling the fonds tree, choosing a fond, a quick search and a re-sort by a column title; and
// the time from a data module's connection to the list shown, with the resident memory that the
// open list holds (rss_rise_MB, bytes_per_row).
//
// 100,000 documents unless TALVIRA_BENCH_DOCUMENTS says otherwise, e.g.
//   TALVIRA_BENCH_DOCUMENTS=1000000 ./build/bench/bench_mainwin

#include "PlainRows.h"
#include "ProcessMemory.h"
#include "Synthetic.h"
#include "TestEnv.h"

#include "app/MainFrm.h"
#include "app/Navigator.h"
#include "app/SearchBar.h"
#include "store/Collation.h"
#include "store/Cp1251.h"
#include "store/DBMod.h"
#include "store/NavigatorRules.h"
#include "store/SearchRules.h"

#include <QApplication>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTreeView>

#include <mysql.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace {

int documentCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("TALVIRA_BENCH_DOCUMENTS", &ok);
    return ok && n > 0 ? n : 100000;
}

// The catalogue every benchmark here reads, filled once.
const QString &filledCatalogue()
{
    static const QString name = [] {
        const QString database = QStringLiteral("bench_mainwin");
        testenv::createCatalogue(database);
        synthetic::fillDocuments(*testenv::connect(database), documentCount());
        return database;
    }();
    return name;
}

struct Fixture
{
    std::unique_ptr<TDBMod> db;
    std::unique_ptr<TMainFrm> window;
};

Fixture &fixture()
{
    static Fixture f = [] {
        Fixture x;
        x.db = testenv::openDataModule(filledCatalogue());
        x.window = std::make_unique<TMainFrm>();
        x.window->setDataModule(*x.db);
        x.window->resize(1000, 700);
        x.window->show();
        QApplication::processEvents();
        testenv::atServerEnd([] {
            f.window.reset();
            f.db.reset();
        });
        return x;
    }();
    return f;
}

// A statement read through the C API alone, every cell copied into plain rows.
size_t plainRows(const store::Connection &connection, const QByteArray &sql)
{
    return benchenv::plainRows(connection, sql).size();
}


QByteArray statement(const QString &condition, const QString &order)
{
    QString sql = QStringLiteral("SELECT * FROM documents");
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    sql += QStringLiteral(" ORDER BY ") + order;
    return cp1251::encode(sql);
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

// ---- choosing a fond node: the list re-read with the fond's condition and order

void BM_SelectFondNode(benchmark::State &state)
{
    Fixture &f = fixture();
    showAll(f);
    f.window->navigator().FillFonds();
    QStandardItemModel &model = f.window->navigator().model();
    const QModelIndex root = model.index(0, 0);
    const QModelIndex nodes[2] = {model.index(1, 0, root), model.index(2, 0, root)};
    int i = 0;
    for (auto _ : state)
        f.window->tvNavTree->setCurrentIndex(nodes[i++ % 2]);
    state.counters["rows"] = f.db->myDocs.recordCount();
}
BENCHMARK(BM_SelectFondNode)->Unit(benchmark::kMillisecond);

void BM_SelectFondNodeSql(benchmark::State &state)
{
    Fixture &f = fixture();
    QStandardItemModel &model = f.window->navigator().model();
    const QModelIndex root = model.index(0, 0);
    QByteArray sql[2];
    for (int n = 0; n < 2; ++n) {
        navigator::Position pos;
        pos.fond = model.index(n + 1, 0, root).data(Qt::UserRole).toString();
        sql[n] = statement(navigator::fondsCondition(f.db->MyServer, navigator::FondsLevel::Fond, pos),
                           navigator::fondsSortKey(navigator::FondsLevel::Fond));
    }
    // The list's first row gets its thumbnail read, as the window does for the new current row.
    QByteArray thumbs[2];
    for (int n = 0; n < 2; ++n) {
        store::Result first = f.db->MyServer.query(cp1251::decode(sql[n]) + QStringLiteral(" LIMIT 1"));
        first.next();
        thumbs[n] = "SELECT doc_id, thumb FROM photos WHERE doc_id = " + QByteArray::number(first.integer(0));
    }
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(plainRows(f.db->MyServer, sql[i % 2]));
        benchmark::DoNotOptimize(plainRows(f.db->MyServer, thumbs[i % 2]));
        ++i;
    }
}
BENCHMARK(BM_SelectFondNodeSql)->Unit(benchmark::kMillisecond);

// ---- a quick search over every caption (two words that alternate, so each search re-reads)

const QString kWords[2] = {QStringLiteral("площади"), QStringLiteral("завода")};

void BM_QuickSearch(benchmark::State &state)
{
    Fixture &f = fixture();
    showAll(f);
    SearchBar &bar = f.window->searchBar();
    int i = 0;
    for (auto _ : state) {
        bar.edSearch->setText(kWords[i++ % 2]);
        bar.edSearchEnter();
    }
    state.counters["rows"] = f.db->myDocs.recordCount();
}
BENCHMARK(BM_QuickSearch)->Unit(benchmark::kMillisecond);

void BM_QuickSearchSql(benchmark::State &state)
{
    Fixture &f = fixture();
    QByteArray sql[2];
    for (int n = 0; n < 2; ++n)
        sql[n] = statement(search::quickSearchCondition(kWords[n], {}, 0, false, false, {}),
                           QStringLiteral("fond_id, fnum"));
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(plainRows(f.db->MyServer, sql[i++ % 2]));
}
BENCHMARK(BM_QuickSearchSql)->Unit(benchmark::kMillisecond);

// ---- a click on the "Заголовок" title: every listed row re-sorted on the client

void BM_TitleClickResort(benchmark::State &state)
{
    Fixture &f = fixture();
    showAll(f);
    for (auto _ : state)
        f.window->MainGridTitleClick(4); // alternates between the down and the up marker
    state.counters["rows"] = f.db->myDocs.recordCount();
}
BENCHMARK(BM_TitleClickResort)->Unit(benchmark::kMillisecond);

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
    bool descending = false;
    for (auto _ : state) {
        std::vector<std::string> keys(captions.size());
        for (size_t r = 0; r < captions.size(); ++r)
            keys[r] = collation::sortKey(captions[r].data(), qsizetype(captions[r].size()));
        std::vector<int> order(captions.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = keys[size_t(a)].compare(keys[size_t(b)]);
            return descending ? c > 0 : c < 0;
        });
        descending = !descending;
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_TitleClickResortPlainSort)->Unit(benchmark::kMillisecond);

// The list's own share of the title click: the local order set on the dataset alone.
void BM_DatasetResortOnly(benchmark::State &state)
{
    Fixture &f = fixture();
    showAll(f);
    bool d = false;
    for (auto _ : state) {
        f.db->myDocs.setLocalOrder(navigator::titleOrder(QStringLiteral("caption"), d));
        d = !d;
    }
}
BENCHMARK(BM_DatasetResortOnly)->Unit(benchmark::kMillisecond);

} // namespace
