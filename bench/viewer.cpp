// Image viewer figures: showing the next document's picture of 12-megapixel JPEG documents.
//
//   PlainDecode:     libjpeg-turbo alone decoding the same stored bytes in full, one picture a run,
//                    into one buffer used again and again.
//   PlainDecodeFreshBuffer: the same into a new buffer for each picture (the pages of a new
//                    36 MB buffer are faulted in on first touch, which a virtual machine makes dear).
//   CodecDecode:     the catalogue's own decoder on the same bytes (a new picture each time).
//   NextImageCold:   the viewer's Next with nothing decoded ahead: the image query follows the
//                    list, the bytes are decoded (upright), shrunk to the window and painted. A
//                    large JPEG is shown from a reduced DCT-scale decoding (stand_in = 1) while
//                    the whole picture is decoded in the background (not timed).
//   NextImageAhead:  the same Next when the viewer decoded that picture ahead in the background
//                    (the decoding ahead itself runs between the timed steps, as it does while a
//                    person looks at the current picture).
//   SmoothPass:      the Hermite pass the view runs a moment after a shrunk picture is shown.
//
// The window is 800 x 600 on the offscreen platform, transitions off (they run after the picture
// is shown and take 400 ms by design).
// Run: ninja -C build bench_viewer && ./build/bench/bench_viewer
#include "PhotoDocuments.h"
#include "PlainJpeg.h"
#include "SyntheticPhoto.h"
#include "TestEnv.h"
#include "images/ImageCodec.h"
#include "viewer/forms/ImageView.h"
#include "viewer/forms/PreviewFrm.h"
#include "store/DBMod.h"
#include "store/Error.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>


namespace {

constexpr int kDocuments = 6;

struct World
{
    std::unique_ptr<TDBMod> db;
    std::unique_ptr<TPreviewFrm> viewer;
    QList<QByteArray> stored;

    World()
    {
        db = testenv::makeDataModule(QStringLiteral("bench_viewer"));
        db->TransitionType = 0;
        CodecParams camera; // camera-like: quality 92, 4:2:0
        camera.applyQuality(92);
        stored = benchenv::syntheticJpegs(kDocuments, 4000, 3000, camera, 0);
        benchenv::addDocuments(db->MyServer, kDocuments, [](int) { return QStringLiteral("снимок"); }, stored);
        db->myDocs.setSortField(QStringLiteral("id"));
        db->myDocs.open();
        viewer = std::make_unique<TPreviewFrm>();
        viewer->setDataModule(*db);
        viewer->setBrowsedList(db->myDocs, false);
        viewer->resize(800, 600);
        viewer->show();
        viewer->activateWindow();
        QElapsedTimer waited;
        waited.start();
        while (!viewer->isActiveWindow() && waited.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!viewer->isActiveWindow())
            throw Error(QStringLiteral("the viewer did not become active"));
    }
};

std::unique_ptr<World> theWorld;

World &world()
{
    if (!theWorld) {
        theWorld = std::make_unique<World>();
        testenv::atServerEnd([] { theWorld.reset(); });
    }
    return *theWorld;
}

void PlainDecode(benchmark::State &state)
{
    World &w = world();
    std::vector<unsigned char> pixels;
    size_t i = 0;
    for (auto _ : state) {
        benchenv::plainDecodeJpeg(w.stored[i++ % w.stored.size()], pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(PlainDecode)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The same, each picture into a buffer of its own, as a viewer that keeps pictures must decode.
void PlainDecodeFreshBuffer(benchmark::State &state)
{
    World &w = world();
    size_t i = 0;
    for (auto _ : state) {
        std::vector<unsigned char> pixels;
        benchenv::plainDecodeJpeg(w.stored[i++ % w.stored.size()], pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(PlainDecodeFreshBuffer)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void CodecDecode(benchmark::State &state)
{
    World &w = world();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(images::decodeImage(w.stored[i++ % w.stored.size()]));
}
BENCHMARK(CodecDecode)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// Next, then the view painted as the window system would paint it.
void showNext(World &w)
{
    w.viewer->btnNextClick();
    benchmark::DoNotOptimize(w.viewer->imgView->grabFrame());
}

void NextImageCold(benchmark::State &state)
{
    World &w = world();
    w.viewer->setDecodeAhead(false);
    double standIns = 0, shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Quiet, as when a person moves on: the last picture's whole decoding is over.
        QApplication::processEvents();
        w.viewer->decodeAhead().waitAll();
        w.viewer->decodeAhead().clear();
        state.ResumeTiming();
        showNext(w);
        standIns += w.viewer->showsStandIn() ? 1 : 0;
        ++shown;
    }
    state.counters["zoom_percent"] = w.viewer->imgView->zoom();
    state.counters["stand_in"] = standIns / std::max(1.0, shown);
}
BENCHMARK(NextImageCold)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void NextImageAhead(benchmark::State &state)
{
    World &w = world();
    w.viewer->setDecodeAhead(true);
    double ahead = 0, shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QApplication::processEvents(); // the viewer reads the neighbours and starts their decoding
        w.viewer->decodeAhead().waitAll();
        state.ResumeTiming();
        const qint64 next = w.db->myDocs.valueAt(
            w.db->myDocs.recNo() + 1 < w.db->myDocs.recordCount() ? w.db->myDocs.recNo() + 1 : 0, 0).toLongLong();
        ahead += w.viewer->decodeAhead().isReady(next) ? 1 : 0;
        ++shown;
        showNext(w);
    }
    state.counters["served_ahead"] = ahead / std::max(1.0, shown);
}
BENCHMARK(NextImageAhead)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void SmoothPass(benchmark::State &state)
{
    World &w = world();
    w.viewer->setDecodeAhead(false);
    for (auto _ : state) {
        state.PauseTiming();
        w.viewer->btnNextClick();
        state.ResumeTiming();
        w.viewer->imgView->smoothNow();
    }
}
BENCHMARK(SmoothPass)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

} // namespace
