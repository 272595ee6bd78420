// Image export figures.
//
//   ExportImageFiles/200:  ExportImageFiles over a selection of 200 documents whose stored images
//                          are 2-megapixel JPEGs (1600 x 1200, twenty different pictures), each
//                          written as an LZW TIFF into a temporary folder.
//   PlainDecodeTiff/200:   the same 200 JPEG streams, already in memory, decoded by libjpeg-turbo
//                          and written by libtiff alone to files with the same tags (LZW,
//                          horizontal predictor, strips of about 256 KB): the work of
//                          "djpeg | tiffcp -c lzw:2" without the catalogue.
//
// Run: ninja -C build bench_selection && ./build/bench/bench_selection
#include "SyntheticPhoto.h"
#include "TestEnv.h"
#include "images/ImageCodec.h"
#include "publish/ExportImages.h"
#include "store/Connection.h"
#include "store/DBMod.h"
#include "store/Dataset.h"
#include "store/Error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

namespace {

// Twenty distinct 1600 x 1200 pictures, each about 1.92 megapixels, are shared by all the
// documents.
constexpr int kPictures = 20;
constexpr int kWidth = 1600;
constexpr int kHeight = 1200;

// A catalogue with the documents and their images, and the selection's dataset over them.
struct World
{
    // Removed together with the World, taking both output folders with it.
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/talvira-bench-sel-XXXXXX")};
    std::unique_ptr<TDBMod> db;
    std::unique_ptr<store::Dataset> selection;
    std::vector<QByteArray> pictures;
    // The count this World was built for; world() builds a new one when another count is asked
    // for.
    int documents = 0;

    // Each picture is encoded once; document i (ids 1..count) stores pictures[i % 20], so
    // documents 20, 40 and so on get picture 0.
    explicit World(int count) : documents(count)
    {
        db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("bsel")));
        CodecParams params;
        params.applyFixed();
        params.applyQuality(85);
        for (int i = 0; i < kPictures; ++i)
            pictures.push_back(images::encodeJpeg(benchenv::syntheticPhoto(kWidth, kHeight, quint32(i + 1)), params));
        for (int i = 1; i <= count; ++i) {
            db->MyServer.executeBound(
                QStringLiteral("INSERT INTO documents (id, fnum, onum, dnum, list, caption) VALUES (?, '1', '1', '1', ?, ?)"),
                {i, i, QStringLiteral("Вид на мост: снимок №%1").arg(i)});
            db->MyServer.executeBound(QStringLiteral("INSERT INTO photos (doc_id, image) VALUES (?, ?)"),
                                      {i, pictures[size_t(i % kPictures)]});
        }
        // A read-only dataset over every document serves as the selection that ExportImageFiles
        // walks.
        selection = std::make_unique<store::Dataset>(db->MyServer, QStringLiteral("mySelect"));
        selection->setSql(QStringLiteral("SELECT * FROM documents"));
        selection->setReadOnly(true);
        selection->open();
    }
    // The selection is dropped before the data module whose connection it reads.
    ~World()
    {
        selection.reset();
        db.reset();
    }
    // Each benchmark writes into its own subfolder, which is created on demand.
    QString out(const char *name) const
    {
        const QString dir = QDir(folder.path()).filePath(QLatin1String(name));
        QDir().mkpath(dir);
        return dir;
    }
};

std::unique_ptr<World> theWorld;

// Only one World exists at a time; the reset registered with atServerEnd drops it before the
// embedded server ends.
World &world(int count)
{
    if (!theWorld || theWorld->documents != count) {
        theWorld.reset();
        theWorld = std::make_unique<World>(count);
        testenv::atServerEnd([] { theWorld.reset(); });
    }
    return *theWorld;
}

// Forces RGB output at 3 bytes per pixel and reads each scanline straight to its row's offset;
// pixels keeps its capacity between calls.
void decodeJpeg(const QByteArray &bytes, std::vector<unsigned char> &pixels, unsigned &width, unsigned &height)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.data()), (unsigned long)bytes.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    width = info.output_width;
    height = info.output_height;
    const size_t stride = size_t(width) * 3;
    pixels.resize(stride * height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

// Throws Error when the file cannot be opened; the tags mirror the export's files: 8-bit RGB,
// contiguous, LZW with the horizontal predictor.
void writeTiff(const QString &file, const std::vector<unsigned char> &pixels, unsigned width, unsigned height)
{
    TIFF *tif = TIFFOpen(QFile::encodeName(file).constData(), "w");
    if (!tif)
        throw Error(QStringLiteral("cannot write ") + file);
    const uint32_t lineBytes = width * 3;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
    TIFFSetField(tif, TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_HORIZONTAL));
    // For 1600 pixels a line is 4800 bytes, so 262144 / 4800 = 54 rows make a strip of 259,200
    // bytes; a line longer than 256 KB still gets one row per strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::max<uint32_t>(1, (256 * 1024) / lineBytes));
    std::vector<unsigned char> line(lineBytes);
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(line.data(), pixels.data() + size_t(y) * lineBytes, lineBytes); // the predictor works in place
        TIFFWriteScanline(tif, line.data(), y, 0);
    }
    TIFFClose(tif);
}

void ExportImageFilesBench(benchmark::State &state)
{
    // Every iteration exports the whole selection; writing fewer files than documents marks the
    // run as failed.
    World &w = world(int(state.range(0)));
    const QString folder = w.out("export");
    for (auto _ : state) {
        const ExportResult r = ExportImageFiles(*w.db, *w.selection, folder);
        if (r.written != w.documents)
            state.SkipWithError("not every document was written");
    }
    state.SetItemsProcessed(state.iterations() * w.documents);
}
BENCHMARK(ExportImageFilesBench)->Name("ExportImageFiles")->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Decodes the same stream for document i as the catalogue stores (i % 20) and writes it as i.tiff,
// so both benchmarks handle identical data.
void PlainDecodeTiff(benchmark::State &state)
{
    World &w = world(int(state.range(0)));
    const QString folder = w.out("plain");
    std::vector<unsigned char> pixels;
    for (auto _ : state)
        for (int i = 1; i <= w.documents; ++i) {
            unsigned width = 0, height = 0;
            decodeJpeg(w.pictures[size_t(i % kPictures)], pixels, width, height);
            writeTiff(QDir(folder).filePath(QStringLiteral("%1.tiff").arg(i)), pixels, width, height);
        }
    state.SetItemsProcessed(state.iterations() * w.documents);
}
BENCHMARK(PlainDecodeTiff)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
