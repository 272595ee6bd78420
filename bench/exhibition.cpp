// Exhibition figures.
//
//   Exhibition/N:    GenerateExhibition of N documents, each with a stored 12-megapixel JPEG
//                    (4000 x 3000), into a fresh folder with the default layout: images 650 x 600,
//                    thumbnails 200 x 180, 4 x 5 per page, one page per document. Reports the
//                    documents per second and the process's peak resident set during the run.
//   Vipsthumbnail/N: vipsthumbnail (libvips, when installed) making the same two sizes of the
//                    same N files: one run to 650 x 600, a second run from those to 200 x 180,
//                    both written as JPEG at the same quality.
// The machine may be shared: cpu_s_per_run (user and system seconds of this process with its
// server threads, or of the vipsthumbnail processes) compares the two where wall time cannot.
//
// N is 100 unless TALVIRA_BENCH_EXHIBITION_N says otherwise. The photographs (a few distinct
// ones, repeated) are generated at start in a temporary folder and stored in a fresh catalogue.
// Run: ninja -C build bench_exhibition && ./build/bench/bench_exhibition
#include "PhotoDocuments.h"
#include "ProcessMemory.h"
#include "SyntheticPhoto.h"
#include "TestEnv.h"
#include "images/CodecParams.h"
#include "publish/Exhibition.h"
#include "store/DBMod.h"
#include "store/Dataset.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <sys/resource.h>

namespace {

constexpr int kDistinct = 6;
constexpr int kQuality = 90;

int documentCount()
{
    const int n = qEnvironmentVariableIntValue("TALVIRA_BENCH_EXHIBITION_N");
    return n > 0 ? n : 100;
}

// CPU seconds (user and system) of this process, all threads (the embedded server's included), or
// of the finished child processes.
double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    const auto s = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

struct World
{
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/talvira-bench-XXXXXX")};
    std::unique_ptr<TDBMod> db;
    std::unique_ptr<store::Dataset> docs;
    QStringList files; // the same photographs as files, for vipsthumbnail
    int runs = 0;

    World()
    {
        db = testenv::makeDataModule(QStringLiteral("bench_exhibition"));
        db->SetImageQuality(kQuality);
        CodecParams params;
        params.applyFixed();
        params.applyQuality(kQuality);
        // The cleaner grain: about 1.5 MB a photograph at this quality.
        const QList<QByteArray> photos = benchenv::syntheticJpegs(kDistinct, 4000, 3000, params, 1, 4);
        const QList<qint64> ids = benchenv::addDocuments(
            db->MyServer, documentCount(), [](int n) { return QStringLiteral("Фотография %1").arg(n + 1); }, photos);
        QDir().mkpath(folder.filePath(QStringLiteral("src")));
        for (qsizetype i = 0; i < ids.size(); ++i) {
            const QString file = folder.filePath(QStringLiteral("src/%1.jpg").arg(ids[i]));
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.write(photos[i % kDistinct]);
            files << file;
        }
        docs = std::make_unique<store::Dataset>(db->MyServer, QStringLiteral("mySelect"));
        docs->setSql(QStringLiteral("SELECT * FROM documents"));
        docs->setSortField(QStringLiteral("id"));
        docs->open();
        testenv::atServerEnd([this] {
            docs.reset();
            db.reset();
        });
    }
    QString freshFolder(const QString &kind) { return folder.filePath(QStringLiteral("%1-%2").arg(kind).arg(++runs)); }
};

World &world()
{
    static World w;
    return w;
}

void Exhibition(benchmark::State &state)
{
    World &w = world();
    long before = 0, peak = 0;
    const double cpuStart = cpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        state.PauseTiming();
        ExhibitionParams params;
        params.folder = w.freshFolder(QStringLiteral("exhibition"));
        before = benchenv::statusKb("VmRSS:");
        benchenv::resetPeak();
        state.ResumeTiming();
        GenerateExhibition(*w.db, *w.docs, params);
        state.PauseTiming();
        peak = benchenv::statusKb("VmHWM:");
        state.ResumeTiming();
    }
    state.counters["docs_per_s"] = benchmark::Counter(double(documentCount()) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
    state.counters["cpu_s_per_run"] = (cpuSeconds(RUSAGE_SELF) - cpuStart) / double(state.iterations());
    state.counters["rss_before_MB"] = double(before) / 1024;
    state.counters["peak_rss_MB"] = double(peak) / 1024;
    state.counters["peak_over_before_MB"] = double(peak - before) / 1024;
}
BENCHMARK(Exhibition)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

void Vipsthumbnail(benchmark::State &state)
{
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (vips.isEmpty()) {
        state.SkipWithError("vipsthumbnail is not installed (Debian package libvips-tools)");
        return;
    }
    World &w = world();
    const auto run = [&](const QStringList &inputs, const QString &size, const QString &out) {
        QDir().mkpath(out);
        QProcess p;
        p.start(vips, QStringList{QStringLiteral("-s"), size, QStringLiteral("-o"),
                                  out + QStringLiteral("/%s.jpg[Q=%1]").arg(kQuality)}
                          + inputs);
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            state.SkipWithError(p.readAllStandardError().constData());
    };
    const double cpuStart = cpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        state.PauseTiming();
        const QString out = w.freshFolder(QStringLiteral("vips"));
        QStringList scaled;
        for (const QString &f : w.files)
            scaled << out + QStringLiteral("/images/") + QFileInfo(f).fileName();
        state.ResumeTiming();
        run(w.files, QStringLiteral("650x600"), out + QStringLiteral("/images"));
        run(scaled, QStringLiteral("200x180"), out + QStringLiteral("/images/tn"));
    }
    state.counters["cpu_s_per_run"] = (cpuSeconds(RUSAGE_CHILDREN) - cpuStart) / double(state.iterations());
    state.counters["docs_per_s"] = benchmark::Counter(double(documentCount()) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(Vipsthumbnail)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

} // namespace
