// Folder import figures: two hundred 12-megapixel ".jpg" files (4000 x 3000, camera-like
// quality 92, twenty different pictures each under ten names), into a fresh catalogue.
//
//   ImportDialog:      the import dialog's run (listing, name rules, one document per file with its
//                      image, log, progress, the window kept responsive after each file);
//   DirectStoreImage:  the same documents made with plain rows and StoreImageFile called directly.
//
//   SideBySide:        one dialog run and one direct run per iteration, alternately, so that the
//                      load of a shared machine weighs on both alike; dialog_s and direct_s are
//                      their total times, ratio = dialog_s / direct_s; core_s the same import
//                      without its window (RunImport alone).
//
// items_per_second is documents per second.
// Run: ninja -C build bench_import && ./build/bench/bench_import
#include "SyntheticPhoto.h"
#include "TestEnv.h"
#include "images/ImageCodec.h"
#include "images/ImageStore.h"
#include "images/forms/ImportForm.h"
#include "store/DBMod.h"
#include "store/Error.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <unistd.h>

namespace {

constexpr int kPictures = 20;
constexpr int kNamesPerPicture = 10;
constexpr int kFiles = kPictures * kNamesPerPicture;

struct World
{
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/talvira-bench-import-XXXXXX")};
    QStringList files;
    qint64 bytes = 0;

    World()
    {
        CodecParams camera;
        camera.applyQuality(92);
        for (int p = 0; p < kPictures; ++p) {
            const QByteArray jpeg = images::encodeJpeg(benchenv::syntheticPhoto(4000, 3000, quint32(p)), camera);
            for (int n = 0; n < kNamesPerPicture; ++n) {
                const QString path = folder.filePath(QStringLiteral("Ф.1.Оп.2.Д.%1.Л.%2.Снимок %1-%2.jpg").arg(p + 1).arg(n + 1));
                QFile f(path);
                if (!f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size())
                    throw Error(QStringLiteral("cannot write ") + path);
                files << path;
                bytes += jpeg.size();
            }
        }
        files.sort();
    }
};

World &world()
{
    static World w;
    return w;
}

// One run of each kind, in a fresh catalogue; returns the seconds of the run alone.
double dialogRun(const World &w)
{
    std::unique_ptr<TDBMod> db = testenv::makeDataModule(QStringLiteral("bench_import_dialog"));
    db->myDocs.open();
    TImportForm form(nullptr, db.get());
    form.show();
    form.edFolder->setText(w.folder.path());
    ::sync(); // the writes of the run before are not this run's cost
    QElapsedTimer clock;
    clock.start();
    form.btnRun->click();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (db->myDocs.recordCount() != kFiles)
        throw Error(QStringLiteral("not every file became a document"));
    return seconds;
}

// The import without its window: the same run, nothing painted, no events taken.
double coreRun(const World &w)
{
    std::unique_ptr<TDBMod> db = testenv::makeDataModule(QStringLiteral("bench_import_core"));
    db->myDocs.open();
    ::sync();
    QElapsedTimer clock;
    clock.start();
    images::RunImport(*db, w.folder.path(), true, QString(), images::ImportProgress());
    return double(clock.nsecsElapsed()) / 1e9;
}

double directRun(const World &w)
{
    std::unique_ptr<TDBMod> db = testenv::makeDataModule(QStringLiteral("bench_import_direct"));
    db->myDocs.open();
    ::sync();
    QElapsedTimer clock;
    clock.start();
    for (const QString &file : w.files) {
        db->myDocs.append();
        db->myDocs.setValue(QStringLiteral("caption"), QStringLiteral("Снимок"));
        db->myDocs.post();
        StoreImageFile(*db, file);
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

void ImportDialog(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state)
        state.SetIterationTime(dialogRun(w));
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.counters["MB_per_run"] = double(w.bytes) / (1024 * 1024);
}
BENCHMARK(ImportDialog)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void DirectStoreImage(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state)
        state.SetIterationTime(directRun(w));
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(DirectStoreImage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void SideBySide(benchmark::State &state)
{
    World &w = world();
    double dialog = 0, direct = 0, core = 0;
    for (auto _ : state) {
        const double a = dialogRun(w);
        const double b = directRun(w);
        const double c = coreRun(w);
        dialog += a;
        direct += b;
        core += c;
        state.SetIterationTime(a + b + c);
    }
    state.counters["core_s"] = core;
    state.counters["dialog_s"] = dialog;
    state.counters["direct_s"] = direct;
    state.counters["ratio"] = direct > 0 ? dialog / direct : 0;
    state.counters["dialog_docs_per_s"] = double(state.iterations() * kFiles) / dialog;
    state.counters["direct_docs_per_s"] = double(state.iterations() * kFiles) / direct;
}
BENCHMARK(SideBySide)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace
