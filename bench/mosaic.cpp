// The list shown as the mosaic of thumbnails on a large catalogue, every document with a stored
// thumbnail: the time from «Миниатюры» to the first screen of pictures, the longest stall of the
// window while the mosaic's scroll bar is dragged from top to bottom and back (the pictures
// arriving meanwhile), and the resident memory with the mosaic shown.
//
// 100,000 documents unless TALVIRA_BENCH_DOCUMENTS says otherwise, e.g.
//   TALVIRA_BENCH_DOCUMENTS=1000000 ./build/bench/bench_mosaic
//
// The stored thumbnails are 64 pictures of 240 x 180 (a real one is up to 360 x 280); the mosaic
// decodes them at the DCT scale its box needs, so the decoding costs about the same.

#include "MainWindowFixture.h"
#include "ProcessMemory.h"
#include "Synthetic.h"
#include "SyntheticPhoto.h"
#include "TestEnv.h"

#include "app/MainFrm.h"
#include "app/Navigator.h"
#include "app/ThumbnailMosaic.h"
#include "images/CodecParams.h"
#include "store/DBMod.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

namespace {

using benchenv::documentCount;

const QString &filledCatalogue()
{
    static const QString name = [] {
        const QString database = QStringLiteral("bench_mosaic");
        testenv::createCatalogue(database);
        auto connection = testenv::connect(database);
        synthetic::fillDocuments(*connection, documentCount());
        CodecParams params;
        params.applyQuality(75);
        constexpr int kDistinct = 64;
        const QList<QByteArray> thumbs = benchenv::syntheticJpegs(kDistinct, 240, 180, params, 1, 4);
        for (int k = 0; k < kDistinct; ++k)
            connection->execute(QStringLiteral("INSERT INTO photos (doc_id, image, thumb) SELECT id, '', 0x%1 FROM "
                                               "documents WHERE MOD(id, %2) = %3")
                                    .arg(QString::fromLatin1(thumbs[k].toHex()))
                                    .arg(kDistinct)
                                    .arg(k));
        connection->execute(QStringLiteral("FLUSH TABLES"));
        return database;
    }();
    return name;
}

using Fixture = benchenv::MainWindowFixture;

Fixture &fixture()
{
    return benchenv::mainWindowOver(filledCatalogue());
}

// Runs the events until the pictures in view are all there; false after 60 s.
bool untilLoaded(ThumbnailMosaic &mosaic)
{
    QElapsedTimer timer;
    timer.start();
    while (!mosaic.viewLoaded()) {
        if (timer.elapsed() > 60000)
            return false;
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    mosaic.viewport()->repaint();
    return true;
}

// ---- «Миниатюры» chosen with the whole list shown, nothing kept from before: the switch itself
// (the window's stall) and the time until the first screen shows its pictures.

void BM_MosaicFirstScreen(benchmark::State &state)
{
    Fixture &f = fixture();
    f.window->navigator().N4Click();
    // The peak from here on: the catalogue's fill above is the bench's, not the program's.
    benchenv::resetPeak();
    ThumbnailMosaic &mosaic = *f.window->lvThumbnails;
    double longestSwitch = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.window->actThumbnails->setChecked(false);
        QApplication::processEvents();
        mosaic.cache().clear();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        f.window->actThumbnails->setChecked(true);
        QApplication::processEvents();
        longestSwitch = std::max(longestSwitch, double(timer.nsecsElapsed()) / 1e6);
        if (!untilLoaded(mosaic))
            state.SkipWithError("the pictures did not come");
    }
    state.counters["rows"] = f.db->myDocs.recordCount();
    state.counters["switch_stall_ms"] = longestSwitch;
}
BENCHMARK(BM_MosaicFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- the mosaic's scroll bar dragged from top to bottom and back in 500 steps each way, then
// Page Down and Page Up through its first pages; every step is painted and its events run (the
// pictures arriving among them); the longest step is the longest stall of the window.

void BM_MosaicScroll(benchmark::State &state)
{
    Fixture &f = fixture();
    f.window->actThumbnails->setChecked(true);
    ThumbnailMosaic &mosaic = *f.window->lvThumbnails;
    QApplication::processEvents();
    QScrollBar *bar = mosaic.verticalScrollBar();
    mosaic.setFocus();
    double longest = 0, total = 0;
    int steps = 0, longestAt = 0;
    const auto step = [&](const std::function<void()> &move) {
        QElapsedTimer timer;
        timer.start();
        move();
        mosaic.viewport()->repaint();
        QApplication::processEvents();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (ms > longest)
            longestAt = steps;
        longest = std::max(longest, ms);
        total += ms;
        ++steps;
        if (qEnvironmentVariableIsSet("TALVIRA_BENCH_STEPS") && ms > 20)
            qInfo("step %d: %.1f ms", steps, ms);
    };
    constexpr int kThumbSteps = 500, kPages = 100;
    for (auto _ : state) {
        for (int i = 0; i <= kThumbSteps; ++i)
            step([&] { bar->setValue(int(qint64(bar->maximum()) * i / kThumbSteps)); });
        for (int i = kThumbSteps; i >= 0; --i)
            step([&] { bar->setValue(int(qint64(bar->maximum()) * i / kThumbSteps)); });
        for (int i = 0; i < kPages; ++i)
            step([&] { QTest::keyClick(&mosaic, Qt::Key_PageDown); });
        step([&] { QTest::keyClick(&mosaic, Qt::Key_End); });
        for (int i = 0; i < kPages; ++i)
            step([&] { QTest::keyClick(&mosaic, Qt::Key_PageUp); });
        step([&] { QTest::keyClick(&mosaic, Qt::Key_Home); });
    }
    if (!untilLoaded(mosaic))
        state.SkipWithError("the pictures did not come");
    state.counters["steps"] = steps;
    state.counters["max_step_ms"] = longest;
    state.counters["max_step_at"] = longestAt;
    state.counters["mean_step_ms"] = steps > 0 ? total / steps : 0;
    state.counters["cache_MB"] = double(mosaic.cache().totalBytes()) / (1 << 20);
    state.counters["cached_pictures"] = mosaic.cache().count();
}
BENCHMARK(BM_MosaicScroll)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- what the process holds with the whole list shown as the mosaic, after the scrolling above

void BM_ResidentWithMosaicShown(benchmark::State &state)
{
    Fixture &f = fixture();
    f.window->actThumbnails->setChecked(true);
    QApplication::processEvents();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.db->myDocs.recordCount());
    state.counters["rows"] = f.db->myDocs.recordCount();
    state.counters["rss_shown_MB"] = double(benchenv::statusKb("VmRSS:")) / 1024;
    state.counters["peak_MB"] = double(benchenv::statusKb("VmHWM:")) / 1024;
}
BENCHMARK(BM_ResidentWithMosaicShown)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
