// Opening the document list on a large catalogue, against the floor of reading the same
// statement through the C API alone into plain rows.

#include "PlainRows.h"
#include "Synthetic.h"
#include "TestEnv.h"

#include "store/DBMod.h"

#include <mysql.h>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <string>
#include <vector>

namespace {

constexpr int kDocuments = 100000;

TDBMod &catalogue()
{
    static std::unique_ptr<TDBMod> db = [] {
        auto mod = testenv::makeDataModule(QStringLiteral("bench_datasets"));
        synthetic::fillDocuments(mod->MyServer, kDocuments);
        testenv::atServerEnd([] { db.reset(); });
        return mod;
    }();
    return *db;
}

// Bytes the allocator has handed out and not yet taken back.
long heapInUse() { return long(mallinfo2().uordblks); }

void BM_OpenMyDocs(benchmark::State &state)
{
    TDBMod &db = catalogue();
    long bytesPerRow = 0;
    for (auto _ : state) {
        const long before = heapInUse();
        db.myDocs.open();
        bytesPerRow = (heapInUse() - before) / kDocuments;
        benchmark::DoNotOptimize(db.myDocs.recordCount());
        state.PauseTiming();
        db.myDocs.close();
        state.ResumeTiming();
    }
    state.counters["rows"] = kDocuments;
    state.counters["heap_bytes_per_row"] = double(bytesPerRow);
}
BENCHMARK(BM_OpenMyDocs)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor: the same statement through the C API, every cell copied into plain rows.
void BM_CApiPlainRows(benchmark::State &state)
{
    TDBMod &db = catalogue();
    const QByteArray sql = db.myDocs.statementText().toLatin1();
    for (auto _ : state) {
        const long before = heapInUse();
        auto rows = benchenv::plainRows(db.MyServer, sql);
        benchmark::DoNotOptimize(rows.size());
        state.PauseTiming();
        state.counters["heap_bytes_per_row"] = double(heapInUse() - before) / kDocuments;
        rows = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CApiPlainRows)->Unit(benchmark::kMillisecond)->Iterations(5);

// Reading every row's title once, as a grid scrolled through the whole list would.
void BM_ReadAllTitles(benchmark::State &state)
{
    TDBMod &db = catalogue();
    db.myDocs.open();
    const int caption = db.myDocs.fieldIndex(QStringLiteral("caption"));
    for (auto _ : state) {
        qsizetype total = 0;
        for (int r = 0; r < db.myDocs.recordCount(); ++r)
            total += db.myDocs.valueAt(r, caption).toString().size();
        benchmark::DoNotOptimize(total);
    }
    db.myDocs.close();
}
BENCHMARK(BM_ReadAllTitles)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

namespace {

// Re-sorting the fetched rows by title on the client (no grid attached).
void BM_LocalOrderByCaption(benchmark::State &state)
{
    TDBMod &db = catalogue();
    db.myDocs.open();
    bool descending = false;
    for (auto _ : state) {
        db.myDocs.setLocalOrder({{QStringLiteral("caption"), descending}});
        descending = !descending;
    }
    db.myDocs.setLocalOrder({});
    db.myDocs.close();
}
BENCHMARK(BM_LocalOrderByCaption)->Unit(benchmark::kMillisecond);

} // namespace
