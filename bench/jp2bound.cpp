// How dense real JPEG 2000 photographs are, and what the decoder holds for them: the figures
// behind the JPEG 2000 decoder's bound on the points a file may claim.
//
//   Jp2Density/<rate in 1/10000>/<grey>: the mate-backgrounds photographs (twelve .jpg of 1.3 to
//   5.1 megapixels) coded by the catalogue's encoder at that rate, then decoded. 700 is the
//   catalogue's lowest quality (55, rate 0.07); 100 and 10 are the ratios 100:1 and 1000:1 of
//   heavily compressed access copies. Counters: points_per_byte_max (the densest file),
//   heap_bytes_per_point_max (the decoder's peak heap over the picture's points).
//
// Run: ninja -C build bench_jp2bound && ./build/bench/bench_jp2bound
#include "fuzz/HeapMeter.h"
#include "images/ImageCodec.h"

#include <QDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

const std::vector<QImage> &photographs()
{
    static const std::vector<QImage> all = [] {
        std::vector<QImage> out;
        const QDir dir(QStringLiteral("/usr/share/backgrounds/mate/nature"));
        for (const QString &name : dir.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
            out.push_back(images::readImageFile(dir.filePath(name)));
        return out;
    }();
    return all;
}

void Jp2Density(benchmark::State &state)
{
    CodecParams params;
    params.jp2Rate = double(state.range(0)) / 10000;
    const bool grey = state.range(1) != 0;
    std::vector<QByteArray> files;
    std::vector<qint64> points;
    double densest = 0;
    for (const QImage &photo : photographs()) {
        const QImage picture = grey ? photo.convertToFormat(QImage::Format_Grayscale8) : photo;
        files.push_back(images::encodeJp2(picture, params));
        points.push_back(qint64(picture.width()) * picture.height());
        densest = std::max(densest, double(points.back()) / double(files.back().size()));
    }
    if (files.empty()) {
        state.SkipWithError("no photographs in /usr/share/backgrounds/mate/nature (package mate-backgrounds)");
        return;
    }
    double heapPerPoint = 0;
    for (auto _ : state)
        for (size_t i = 0; i < files.size(); ++i) {
            const fuzz::heap::Meter meter;
            const QImage image = images::decodeJpeg2000(files[i]);
            heapPerPoint = std::max(heapPerPoint, double(meter.peak()) / double(points[i]));
            benchmark::DoNotOptimize(image.constBits());
        }
    state.counters["points_per_byte_max"] = densest;
    state.counters["heap_bytes_per_point_max"] = heapPerPoint;
    state.SetItemsProcessed(state.iterations() * qint64(files.size()));
}
BENCHMARK(Jp2Density)
    ->ArgsProduct({{700, 100, 10}, {0, 1}})
    ->ArgNames({"rate", "grey"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// A blank page, 3000 x 2000 grey at the catalogue's lowest quality: uniform white (0), and white
// with the faint grain of paper (1, values 250..253).
void Jp2BlankPage(benchmark::State &state)
{
    QImage page(3000, 2000, QImage::Format_Grayscale8);
    quint32 seed = 1;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            page.scanLine(y)[x] = uchar(state.range(0) ? 250 + (seed >> 30) : 255);
        }
    CodecParams params;
    params.applyQuality(55);
    const QByteArray file = images::encodeJp2(page, params);
    for (auto _ : state)
        benchmark::DoNotOptimize(images::decodeJpeg2000(file).constBits());
    state.counters["points_per_byte"] = double(page.width()) * page.height() / double(file.size());
}
BENCHMARK(Jp2BlankPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
