// Folder import figures: two hundred 12-megapixel ".jpg" files (4000 x 3000, camera-like
// quality 92, twenty different pictures each under ten names), into a fresh catalogue.
//
//   ImportDialog:      the import dialog's run (listing, name rules, one document per file with its
//                      image, log, progress, the window kept responsive after each file);
//   DirectStoreImage:  the same documents made with plain rows and StoreImageFile called directly.
//
//   SideBySide:        a dialog run, a direct run and a core run per iteration, each kind leading
//                      one iteration in turn, so that the load of a shared machine weighs on all
//                      alike; dialog_s and direct_s are their total times, ratio = dialog_s /
//                      direct_s; core_s the same import without its window (RunImport alone).
//                      The *_cpu_s counters and cpu_ratio are the process's processor time (the
//                      embedded server runs in it), which other programs on a busy machine
//                      disturb far less than the clock.
//
//   Statements:        the import without its window of two hundred small pictures (640 x 480),
//                      where the catalogue's round trips, not the codecs, take the time;
//                      statements and selects are what the run sent the server (the session's
//                      Questions and Com_select), per run.
//
// items_per_second is documents per second.
// Run: ninja -C build bench_import && ./build/bench/bench_import
#include "SyntheticPhoto.h"
#include "TestEnv.h"
#include "images/ImageCodec.h"
#include "images/ImageStore.h"
#include "intake/forms/ImportForm.h"
#include "intake/Import.h"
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

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// glibc moves its threshold for mapping large blocks with each block given back, so whichever
// run comes first pays page faults for its 48 MB decode buffers that later runs do not. Fixed
// thresholds give every run the same reused heap.
const bool kFixedHeap = [] {
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    return true;
}();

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

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The clock and processor seconds of one run.
struct RunTimes
{
    double wall = 0;
    double cpu = 0;
};

class RunClock
{
public:
    RunClock() : m_cpuStart(processCpuSeconds()) { m_clock.start(); }
    RunTimes elapsed() const { return {double(m_clock.nsecsElapsed()) / 1e9, processCpuSeconds() - m_cpuStart}; }

private:
    QElapsedTimer m_clock;
    double m_cpuStart;
};

// One run of each kind, in a fresh catalogue; returns the times of the run alone.
RunTimes dialogRun(const World &w)
{
    std::unique_ptr<TDBMod> db = testenv::makeDataModule(QStringLiteral("bench_import_dialog"));
    db->myDocs.open();
    TImportForm form(nullptr, db.get());
    form.show();
    form.edFolder->setText(w.folder.path());
    ::sync(); // the writes of the run before are not this run's cost
    const RunClock clock;
    form.btnRun->click();
    const RunTimes times = clock.elapsed();
    if (db->myDocs.recordCount() != kFiles)
        throw Error(QStringLiteral("not every file became a document"));
    return times;
}

// The import without its window: the same run, nothing painted, no events taken.
RunTimes coreRun(const World &w)
{
    std::unique_ptr<TDBMod> db = testenv::makeDataModule(QStringLiteral("bench_import_core"));
    db->myDocs.open();
    ::sync();
    const RunClock clock;
    images::RunImport(*db, w.folder.path(), true, QString(), images::ImportProgress());
    return clock.elapsed();
}

RunTimes directRun(const World &w)
{
    std::unique_ptr<TDBMod> db = testenv::makeDataModule(QStringLiteral("bench_import_direct"));
    db->myDocs.open();
    ::sync();
    const RunClock clock;
    for (const QString &file : w.files) {
        db->myDocs.append();
        db->myDocs.setValue(QStringLiteral("caption"), QStringLiteral("Снимок"));
        db->myDocs.post();
        StoreImageFile(*db, file);
    }
    return clock.elapsed();
}

// A counter of the connection's session.
qint64 sessionStatus(store::Connection &server, const char *name)
{
    store::Result r = server.query(QStringLiteral("SHOW SESSION STATUS LIKE '%1'").arg(QLatin1String(name)));
    return r.next() ? r.integer(1) : 0;
}

void Statements(benchmark::State &state)
{
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/talvira-bench-import-small-XXXXXX"));
    CodecParams camera;
    camera.applyQuality(92);
    for (int p = 0; p < kPictures; ++p) {
        const QByteArray jpeg = images::encodeJpeg(benchenv::syntheticPhoto(640, 480, quint32(p)), camera);
        for (int n = 0; n < kNamesPerPicture; ++n) {
            QFile f(folder.filePath(QStringLiteral("Ф.1.Оп.2.Д.%1.Л.%2.Снимок %1-%2.jpg").arg(p + 1).arg(n + 1)));
            if (!f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size())
                throw Error(QStringLiteral("cannot write ") + f.fileName());
        }
    }
    double statements = 0, selects = 0;
    for (auto _ : state) {
        std::unique_ptr<TDBMod> db = testenv::makeDataModule(QStringLiteral("bench_import_statements"));
        db->myDocs.open();
        const qint64 questions = sessionStatus(db->MyServer, "Questions");
        const qint64 selected = sessionStatus(db->MyServer, "Com_select");
        const RunClock clock;
        images::RunImport(*db, folder.path(), false, QString(), images::ImportProgress());
        state.SetIterationTime(clock.elapsed().wall);
        // The second SHOW counts itself among the questions.
        statements += double(sessionStatus(db->MyServer, "Questions") - questions - 1);
        selects += double(sessionStatus(db->MyServer, "Com_select") - selected);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.counters["statements"] = statements / double(state.iterations());
    state.counters["selects"] = selects / double(state.iterations());
}
BENCHMARK(Statements)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void ImportDialog(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state)
        state.SetIterationTime(dialogRun(w).wall);
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.counters["MB_per_run"] = double(w.bytes) / (1024 * 1024);
}
BENCHMARK(ImportDialog)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void DirectStoreImage(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state)
        state.SetIterationTime(directRun(w).wall);
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(DirectStoreImage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void SideBySide(benchmark::State &state)
{
    World &w = world();
    // The first run of an iteration pays for what the runs before it left behind (the machine's
    // memory and write-back), so each kind leads one iteration in turn.
    RunTimes (*const runs[])(const World &) = {dialogRun, directRun, coreRun};
    RunTimes totals[3];
    int lead = 0;
    for (auto _ : state) {
        double wall = 0;
        for (int k = 0; k < 3; ++k) {
            const int kind = (lead + k) % 3;
            const RunTimes t = runs[kind](w);
            totals[kind].wall += t.wall;
            totals[kind].cpu += t.cpu;
            wall += t.wall;
        }
        lead = (lead + 1) % 3;
        state.SetIterationTime(wall);
    }
    const RunTimes &dialog = totals[0], &direct = totals[1], &core = totals[2];
    state.counters["core_cpu_s"] = core.cpu;
    state.counters["dialog_cpu_s"] = dialog.cpu;
    state.counters["direct_cpu_s"] = direct.cpu;
    state.counters["cpu_ratio"] = direct.cpu > 0 ? dialog.cpu / direct.cpu : 0;
    state.counters["core_s"] = core.wall;
    state.counters["dialog_s"] = dialog.wall;
    state.counters["direct_s"] = direct.wall;
    state.counters["ratio"] = direct.wall > 0 ? dialog.wall / direct.wall : 0;
    state.counters["dialog_docs_per_s"] = double(state.iterations() * kFiles) / dialog.wall;
    state.counters["direct_docs_per_s"] = double(state.iterations() * kFiles) / direct.wall;
}
BENCHMARK(SideBySide)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

} // namespace
