// Photo inventory figures: whether writing a large inventory takes long enough to need a progress
// window.
//
//   WriteInventory/N:  WriteInventory of one fond and inventory holding N documents (captions,
//                      authors, places and notes of everyday length), among 2,000 documents of
//                      other inventories, written as HTML into a temporary folder: the whole
//                      command after the file dialog (query, table, template, Windows-1251 file).
//
// Run: ninja -C build bench_inventory && ./build/bench/bench_inventory
#include "TestEnv.h"

#include "publish/Reports.h"
#include "store/Connection.h"
#include "store/DBMod.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {

constexpr int kOtherDocuments = 2000;
constexpr int kBatch = 500;

// Inserts count documents into fond/opis, in multi-row statements.
void fill(store::Connection &server, const QString &fond, const QString &opis, int count)
{
    for (int first = 0; first < count; first += kBatch) {
        QStringList rows;
        for (int i = first; i < std::min(count, first + kBatch); ++i)
            rows << QStringLiteral("('%1', '%2', '%3', %4, %5, 'Демонстрация на площади Свободы, колонна "
                                   "рабочих завода, снимок %6', 'Иванов П. С.', '1 мая 1957 г.', "
                                   "'г. Горький, площадь Минина', 'Негатив повреждён по краю; копия в деле %3', "
                                   "3, 1, 'N')")
                        .arg(fond, opis)
                        .arg(i / 20 + 1)
                        .arg(i % 20 + 1)
                        .arg(i / 20 + 1)
                        .arg(i + 1);
        server.execute(QStringLiteral("INSERT INTO documents (fnum, onum, dnum, list, unit_id, caption, author, "
                                      "custom_date, location, notes, media_type, side, date_func) VALUES ")
                       + rows.join(QStringLiteral(", ")));
    }
}

TDBMod &catalogueWith(int documents)
{
    static std::map<int, std::unique_ptr<TDBMod>> made;
    std::unique_ptr<TDBMod> &db = made[documents];
    if (!db) {
        db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("binv")));
        fill(db->MyServer, QStringLiteral("2"), QStringLiteral("1"), kOtherDocuments);
        fill(db->MyServer, QStringLiteral("1"), QStringLiteral("1"), documents);
    }
    return *db;
}

void BM_WriteInventory(benchmark::State &state)
{
    TDBMod &db = catalogueWith(int(state.range(0)));
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/talvira-bench-inv-XXXXXX"));
    const QString file = folder.filePath(QStringLiteral("opis.html"));
    for (auto _ : state) {
        if (WriteInventory(db, QStringLiteral("1"), QStringLiteral("1"), file) != publish::InventoryWritten)
            state.SkipWithError("no inventory template");
    }
    state.counters["file_MB"] = double(QFileInfo(file).size()) / (1024 * 1024);
}

} // namespace

BENCHMARK(BM_WriteInventory)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
