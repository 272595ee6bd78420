// A write on a full data folder: how long the refusal takes to reach the caller (a new document
// posted through the documents dataset), against the same post with room on the disk.

#include "TestEnv.h"

#include "store/DBMod.h"
#include "store/DiskSpace.h"
#include "store/Error.h"

#include <benchmark/benchmark.h>

namespace {

TDBMod &catalogue()
{
    static std::unique_ptr<TDBMod> db = [] {
        auto mod = testenv::makeDataModule(QStringLiteral("bench_startup"));
        mod->myDocs.open();
        testenv::atServerEnd([] { db.reset(); });
        return mod;
    }();
    return *db;
}

void newDocument(TDBMod &db)
{
    db.NewDocument(false, false);
    db.myDocs.setValue(QStringLiteral("caption"), QStringLiteral("Парад на площади"));
}

void BM_PostRefusedOnAFullDisk(benchmark::State &state)
{
    TDBMod &db = catalogue();
    store::setFreeSpaceProbe([](const QString &) { return qint64(1024); });
    newDocument(db);
    for (auto _ : state) {
        try {
            db.myDocs.post();
            state.SkipWithError("stored on a full disk");
            break;
        } catch (const Error &) {
        }
    }
    db.myDocs.cancel();
    store::setFreeSpaceProbe({});
}
BENCHMARK(BM_PostRefusedOnAFullDisk)->Unit(benchmark::kMicrosecond);

void BM_PostWithRoom(benchmark::State &state)
{
    TDBMod &db = catalogue();
    for (auto _ : state) {
        newDocument(db);
        db.myDocs.post();
    }
}
BENCHMARK(BM_PostWithRoom)->Unit(benchmark::kMicrosecond);

} // namespace
