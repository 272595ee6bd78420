// Image storage figures.
//
//   StoreJpg:          StoreImageFile on twenty 12-megapixel ".jpg" files (byte-for-byte image,
//                      thumbnail from a reduced-scale decode), against
//   FullDecodeJpeg:    libjpeg-turbo decoding the same twenty files in full, nothing else.
//                      The thumbnails' worst PSNR against thumbnails made from the full decode is
//                      reported as thumb_psnr_min_dB (pictures) and stored_thumb_psnr_min_dB (both
//                      JPEG-encoded as stored).
//   ImagePairOfJpg:    StoreJpg without the catalogue (file, thumbnail, encoding).
//   StoreTif/<format>: ".tif" sources (12 megapixels, LZW) stored as JPEG (0) and JPEG 2000 (1).
//   PeakMemory/<fmt>/<photo>: one 20000 x 28000 RGB ".tif" (an A4 page at 2400 dpi) through
//                      StoreImageFile, stored as JPEG (0) and TIFF (2): a typed page (0), which
//                      is stored, and a photograph (1), which is refused as larger than the
//                      packet limit; the process's peak resident set during the call, and its
//                      rise over the set before it.
//   RefuseSizeBomb/<side>: a ".jpg" of a few hundred bytes claiming side x side points,
//                      refused; the rise of the peak resident set during the refusal.
//
// Inputs are generated in a temporary folder at start and removed at exit.
// Run: ninja -C build bench_images && ./build/bench/bench_images
#include "PhotoDocuments.h"
#include "PlainJpeg.h"
#include "ProcessMemory.h"
#include "SyntheticPhoto.h"
#include "TestEnv.h"
#include "images/ImageCodec.h"
#include "images/ImageStore.h"
#include "images/LineIo.h"
#include "images/Thumbnail.h"
#include "store/Connection.h"
#include "store/DBMod.h"
#include "store/Error.h"
#include "store/Script.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>


namespace {

constexpr int kPhotoCount = 20;
constexpr int kTifCount = 3;

QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw Error(QStringLiteral("cannot write ") + path);
}

double psnr(const QImage &a, const QImage &b)
{
    double sum = 0;
    qint64 n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int i = 0; i < a.width() * 3; ++i, ++n) {
            const double d = double(a.constScanLine(y)[i]) - double(b.constScanLine(y)[i]);
            sum += d * d;
        }
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(n) / sum);
}

// The surroundings: a program folder with the schema, the embedded server, a catalogue with
// twenty documents, and the input files.
struct World
{
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/talvira-bench-XXXXXX")};
    std::unique_ptr<TDBMod> db;
    std::vector<QString> jpgFiles;
    std::vector<QByteArray> jpgBytes;
    std::vector<QString> tifFiles;
    double minThumbPsnr = 0;
    double minStoredThumbPsnr = 0;

    World()
    {
        db = testenv::makeDataModule(QStringLiteral("bench_images"));
        const QString dir = folder.path() + QLatin1Char('/');
        benchenv::addDocuments(db->MyServer, kPhotoCount, [](int) { return QStringLiteral("photo"); });
        db->myDocs.open();

        // Camera-like files: 4000 x 3000, quality 92, 4:2:0, standard tables.
        CodecParams camera;
        camera.applyQuality(92);
        const QList<QByteArray> photos = benchenv::syntheticJpegs(kPhotoCount, 4000, 3000, camera, 0);
        for (int i = 0; i < kPhotoCount; ++i) {
            const QString path = dir + QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            writeAll(path, photos[i]);
            jpgFiles.push_back(path);
            jpgBytes.push_back(readAll(path));
        }
        for (int i = 0; i < kTifCount; ++i) {
            const QString path = dir + QStringLiteral("scan%1.tif").arg(i);
            writeAll(path, images::encodeTiff(benchenv::syntheticPhoto(4000, 3000, quint32(100 + i)), db->codec));
            tifFiles.push_back(path);
        }
        // The thumbnails from the reduced decode against those from a full decode: as pictures,
        // and once both are JPEG-encoded as stored.
        minThumbPsnr = minStoredThumbPsnr = 1e9;
        for (const QByteArray &bytes : jpgBytes) {
            const QImage full = images::makeThumbnail(images::decodeJpeg(bytes), images::kThumbWidthFromFile);
            const QImage fast = images::thumbnailOfStream(bytes);
            minThumbPsnr = std::min(minThumbPsnr, psnr(full, fast));
            minStoredThumbPsnr = std::min(minStoredThumbPsnr, psnr(images::decodeImage(images::encodeJpeg(full, db->codec)),
                                                                   images::decodeImage(images::encodeJpeg(fast, db->codec))));
        }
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

void FullDecodeJpeg(benchmark::State &state)
{
    World &w = world();
    std::vector<unsigned char> pixels;
    for (auto _ : state)
        for (const QByteArray &bytes : w.jpgBytes) {
            benchenv::plainDecodeJpeg(bytes, pixels);
            benchmark::DoNotOptimize(pixels.data());
        }
    state.SetItemsProcessed(state.iterations() * kPhotoCount);
}
BENCHMARK(FullDecodeJpeg)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();

void StoreJpg(benchmark::State &state)
{
    World &w = world();
    w.db->ImageFormat = 0;
    for (auto _ : state)
        for (int i = 0; i < kPhotoCount; ++i) {
            w.db->myDocs.setRecNo(i);
            StoreImageFile(*w.db, w.jpgFiles[size_t(i)]);
        }
    state.SetItemsProcessed(state.iterations() * kPhotoCount);
    state.counters["thumb_psnr_min_dB"] = w.minThumbPsnr;
    state.counters["stored_thumb_psnr_min_dB"] = w.minStoredThumbPsnr;
}
BENCHMARK(StoreJpg)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();

// The part of StoreJpg before the catalogue: reading the file, the thumbnail and its encoding.
void ImagePairOfJpg(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state)
        for (const QString &file : w.jpgFiles)
            benchmark::DoNotOptimize(images::makeImagePairFromFile(file, 0, w.db->codec));
    state.SetItemsProcessed(state.iterations() * kPhotoCount);
}
BENCHMARK(ImagePairOfJpg)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();

void StoreTif(benchmark::State &state)
{
    World &w = world();
    w.db->ImageFormat = quint8(state.range(0));
    for (auto _ : state)
        for (int i = 0; i < kTifCount; ++i) {
            w.db->myDocs.setRecNo(i);
            StoreImageFile(*w.db, w.tifFiles[size_t(i)]);
        }
    state.SetItemsProcessed(state.iterations() * kTifCount);
    state.counters["megapixels_per_s"] =
        benchmark::Counter(double(state.iterations()) * kTifCount * 12.0, benchmark::Counter::kIsRate);
}
BENCHMARK(StoreTif)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The page is written line by line, so making it costs little memory itself. A photograph
// (grain everywhere: no storage format brings it under the packet limit) or a typed page
// (white with lines of dark marks: it fits).
QString a4Scan(World &w, bool photo)
{
    static QString paths[2];
    QString &path = paths[photo ? 1 : 0];
    if (path.isEmpty()) {
        path = w.folder.path() + (photo ? QStringLiteral("/a4-photo.tif") : QStringLiteral("/a4-page.tif"));
        constexpr int width = 20000, height = 28000, band = 500;
        auto writer = images::makeTiffWriter(width, height, false, w.db->codec);
        QImage part = photo ? benchenv::syntheticPhoto(width, band, 7) : images::allocateImage(width, band, QImage::Format_RGB888);
        if (!photo)
            for (int y = 0; y < band; ++y) {
                uchar *line = part.scanLine(y);
                const bool ink = y % 100 >= 60 && y % 100 < 80;
                for (int x = 0; x < width * 3; ++x)
                    line[x] = ink && (x / 3) % 37 < 20 && x / 3 > 2000 && x / 3 < 18000 ? 30 : 250;
            }
        for (int top = 0; top < height; top += band)
            for (int y = 0; y < band; ++y)
                writer->writeLine(part.constScanLine(y));
        writeAll(path, writer->finish());
    }
    return path;
}

// Arguments: the storage format (0 JPEG, 2 TIFF) and the page (0 typed page, 1 photograph).
void PeakMemory(benchmark::State &state)
{
    World &w = world();
    const QString path = a4Scan(w, state.range(1) == 1);
    w.db->ImageFormat = quint8(state.range(0));
    long peak = 0, before = 0;
    bool stored = false;
    for (auto _ : state) {
        before = benchenv::statusKb("VmRSS:");
        benchenv::resetPeak();
        try {
            StoreImageFile(*w.db, path);
            stored = true;
        } catch (const Error &e) {
            std::fprintf(stderr, "PeakMemory/%d/%d: %s\n", int(state.range(0)), int(state.range(1)),
                         e.message().toLocal8Bit().constData());
        }
        peak = benchenv::statusKb("VmHWM:");
    }
    state.counters["rss_before_MB"] = double(before) / 1024;
    state.counters["peak_rss_MB"] = double(peak) / 1024;
    state.counters["peak_over_before_MB"] = double(peak - before) / 1024;
    state.counters["decoded_MB"] = 20000.0 * 28000 * 3 / (1024 * 1024);
    state.counters["tif_file_MB"] = double(QFileInfo(path).size()) / (1024 * 1024);
    state.counters["stored"] = stored ? 1 : 0;
}
BENCHMARK(PeakMemory)
    ->Args({0, 0})
    ->Args({2, 0})
    ->Args({0, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// A small JPEG whose frame header claims 20000 x 20000 (or 65000 x 65000): refused before the
// decoder allocates. The peak resident set during the refusal, over the set before it.
void RefuseSizeBomb(benchmark::State &state)
{
    World &w = world();
    const int side = int(state.range(0));
    QByteArray jpeg = images::encodeJpeg(benchenv::syntheticPhoto(16, 16, 1), w.db->codec);
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    jpeg[sof + 5] = jpeg[sof + 7] = char(side >> 8);
    jpeg[sof + 6] = jpeg[sof + 8] = char(side & 0xFF);
    const QString path = w.folder.path() + QStringLiteral("/bomb.jpg");
    writeAll(path, jpeg);
    long peak = 0, before = 0;
    bool refused = true;
    for (auto _ : state) {
        before = benchenv::statusKb("VmRSS:");
        benchenv::resetPeak();
        try {
            StoreImageFile(*w.db, path);
            refused = false;
        } catch (const Error &) {
        }
        peak = benchenv::statusKb("VmHWM:");
    }
    state.counters["file_bytes"] = double(jpeg.size());
    state.counters["peak_over_before_MB"] = double(peak - before) / 1024;
    state.counters["refused"] = refused ? 1 : 0;
}
BENCHMARK(RefuseSizeBomb)->Arg(20000)->Arg(65000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

