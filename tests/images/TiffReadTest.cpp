/*
 * Writes small TIFFs directly through libtiff, in the layouts scanners produce, and checks what
 * readImageFile and the line reader from openTiffLines make of them. The writeTiff helper builds a
 * one-strip file from a per-line fill callback, with an optional palette and orientation. The
 * tests cover 16-bit rounding, bilevel and inverted grey, palettes, bottom-up lines, all eight
 * orientations against libtiff's own RGBA reader, and tiled files with partial edge tiles. The
 * palette file is the one layout here that openTiffLines refuses, and readImageFile still reads
 * it.
 */
#include "ImageFixtures.h"

#include "images/ImageCodec.h"
#include "images/LineIo.h"
#include "store/Error.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tiffio.h>

using namespace images;

namespace {

// Writes a one-strip TIFF with the given layout; `fill` gives each line's raw bytes.
template<typename Fill>
QString writeTiff(const QString &path, uint32_t width, uint32_t height, uint16_t bits, uint16_t samples,
                  uint16_t photometric, Fill fill, const uint16_t *palette = nullptr,
                  uint16_t orientation = ORIENTATION_TOPLEFT)
{
    TIFF *tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    // Rows per strip equal to the height gives a single strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    // The palette must hold 768 entries: 256 red values, then 256 green, then 256 blue.
    if (palette)
        TIFFSetField(tif, TIFFTAG_COLORMAP, palette, palette + 256, palette + 512);
    // The tag is written only when it is not the default, so top-left files carry no orientation
    // tag.
    if (orientation != ORIENTATION_TOPLEFT)
        TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
    // libtiff works out the line size from the fields set above, so this must come after them; ten
    // one-bit points, for example, give two bytes.
    std::vector<unsigned char> line(size_t(TIFFScanlineSize64(tif)));
    for (uint32_t y = 0; y < height; ++y) {
        fill(y, line.data());
        // Lines are written one by one, in order from zero.
        TIFFWriteScanline(tif, line.data(), y, 0);
    }
    TIFFClose(tif);
    return path;
}

} // namespace

TEST(TiffReading, LayoutsScannersWrite)
{
    QTemporaryDir dir;
    // 16 bits per sample, RGB: rounded to 8 bits (v x 255 / 65535), not cut to the high byte.
    const QString wide = writeTiff(dir.filePath(QStringLiteral("wide.tif")), 3, 2, 16, 3, PHOTOMETRIC_RGB,
                                   [](uint32_t y, unsigned char *line) {
                                       auto *s = reinterpret_cast<uint16_t *>(line);
                                       for (int i = 0; i < 9; ++i)
                                           s[i] = uint16_t((i * 7000 + y * 1000) & 0xFFFF);
                                   });
    QImage image = readImageFile(wide);
    ASSERT_EQ(image.format(), QImage::Format_RGB888);
    // Each value is scaled by 255 / 65535 and rounded: 21000 gives 81.7, read back as 82.
    EXPECT_EQ(image.pixel(1, 0), qRgb(82, 109, 136)); // 81.7, 108.95, 136.2
    EXPECT_EQ(image.pixel(0, 1), qRgb(4, 31, 58));    // 3.9, 31.1, 58.4: the high byte alone gave 3, 31, 58

    // Black and white, 1 bit, white as 0.
    const QString bilevel = writeTiff(dir.filePath(QStringLiteral("bw.tif")), 10, 1, 1, 1, PHOTOMETRIC_MINISWHITE,
                                      [](uint32_t, unsigned char *line) {
                                          // The first point of a line is the byte's high bit; with
                                          // white as 0, a set bit is black.
                                          line[0] = 0b10000000; // the first point black
                                          line[1] = 0b01000000; // the tenth point black
                                      });
    image = readImageFile(bilevel);
    ASSERT_EQ(image.format(), QImage::Format_Grayscale8);
    // Black, read back as 0, appears only at the first and tenth points.
    const std::vector<int> expected = {0, 255, 255, 255, 255, 255, 255, 255, 255, 0};
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(image.constScanLine(0)[x], expected[size_t(x)]) << x;

    // 8-bit grey with white as 0, and an alpha sample beside it.
    const QString inverted = writeTiff(dir.filePath(QStringLiteral("inv.tif")), 2, 1, 8, 2, PHOTOMETRIC_MINISWHITE,
                                       [](uint32_t, unsigned char *line) {
                                           // Grey and alpha samples alternate: grey 0 and 200 come
                                           // back as 255 and 55, which is 255 minus the value, and
                                           // the alpha sample is dropped.
                                           const unsigned char v[] = {0, 255, 200, 255};
                                           std::copy(v, v + 4, line);
                                       });
    image = readImageFile(inverted);
    EXPECT_EQ(image.constScanLine(0)[0], 255);
    EXPECT_EQ(image.constScanLine(0)[1], 55);

    // A palette: read through the whole-image reader.
    std::vector<uint16_t> palette(768, 0);
    palette[1] = 0xFFFF;           // entry 1 red
    palette[256 + 2] = 0xFFFF;     // entry 2 green
    const QString indexed = writeTiff(dir.filePath(QStringLiteral("pal.tif")), 3, 1, 8, 1, PHOTOMETRIC_PALETTE,
                                      [](uint32_t, unsigned char *line) {
                                          // Entry 0 is left all zero, so the third point is black.
                                          line[0] = 1, line[1] = 2, line[2] = 0;
                                      },
                                      palette.data());
    // The line reader refuses a palette layout, and readImageFile reads the file another way.
    EXPECT_EQ(openTiffLines(indexed), nullptr);
    image = readImageFile(indexed);
    ASSERT_EQ(image.size(), QSize(3, 1));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(2, 0), qRgb(0, 0, 0));

    // The line reader gives what the whole-image reader gives.
    auto lines = openTiffLines(wide);
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(QSize(lines->width(), lines->height()), QSize(3, 2));
    unsigned char line[9];
    lines->readLine(line);
    lines->readLine(line);
    // The first byte of the second line is 4, the same rounded value the whole-image read gave.
    EXPECT_EQ(line[0], 4);
    // Reading past the last line throws.
    EXPECT_THROW(lines->readLine(line), Error);
}

TEST(TiffReading, LinesStoredBottomUpComeOutUpright)
{
    QTemporaryDir dir;
    // Two grey lines, stored bottom first: the top of the picture is the second line written.
    const QString path = writeTiff(dir.filePath(QStringLiteral("botleft.tif")), 2, 2, 8, 1, PHOTOMETRIC_MINISBLACK,
                                   [](uint32_t y, unsigned char *line) { line[0] = line[1] = y == 0 ? 10 : 240; },
                                   nullptr, ORIENTATION_BOTLEFT);
    const QImage image = readImageFile(path);
    ASSERT_EQ(image.size(), QSize(2, 2));
    EXPECT_EQ(qGray(image.pixel(0, 0)), 240);
    EXPECT_EQ(qGray(image.pixel(0, 1)), 10);
}

TEST(TiffReading, EveryOrientationTurnsAsLibtiffsOwnReaderTurnsIt)
{
    // Read by lines and turned in place (grey stays grey), the picture is the one libtiff's
    // RGBA reader gives, for RGB and for grey.
    QTemporaryDir dir;
    // Both RGB and grey, each through every orientation value from 1 to 8.
    for (const uint16_t samples : {uint16_t(3), uint16_t(1)})
        for (uint16_t orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(testing::Message() << "orientation " << orientation << ", samples " << samples);
            const QString path = writeTiff(
                dir.filePath(QStringLiteral("o%1-%2.tif").arg(orientation).arg(samples)), 3, 2, 8, samples,
                samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK,
                [samples](uint32_t y, unsigned char *line) {
                    // Values run from 20 up to at most 20 + 70 + 72 = 162, and every sample
                    // differs, so any flip or turn changes the picture.
                    for (uint32_t i = 0; i < 3u * samples; ++i)
                        line[i] = uchar(20 + 70 * y + 9 * i);
                },
                nullptr, orientation);
            const QImage image = readImageFile(path);
            ASSERT_EQ(image.format(), samples == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
            // The reference picture is libtiff's RGBA reader, asked for top-left order.
            TIFF *tif = TIFFOpen(path.toLocal8Bit().constData(), "r");
            std::vector<uint32_t> raster(6);
            ASSERT_TRUE(TIFFReadRGBAImageOriented(tif, 3, 2, raster.data(), ORIENTATION_TOPLEFT, 0));
            TIFFClose(tif);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x) {
                    // The raster is filled row by row from the top, as the requested orientation
                    // makes it.
                    const uint32_t v = raster[size_t(y * 3 + x)];
                    EXPECT_EQ(image.pixel(x, y), qRgb(int(TIFFGetR(v)), int(TIFFGetG(v)), int(TIFFGetB(v)))) << x << "," << y;
                }
        }
}

TEST(TiffReading, TiledLayoutsAreReadLineByLine)
{
    // Tiles of 16 x 16 that do not divide the picture: the right and bottom tiles are partly
    // outside it. Grey and RGB at 8 bits, and 16-bit grey, come out exactly as written.
    QTemporaryDir dir;
    struct Case
    {
        const char *name;
        bool grey;
        uint16_t bits;
    };
    for (const Case &c : {Case{"rgb.tif", false, 8}, Case{"grey.tif", true, 8}, Case{"grey16.tif", true, 16}}) {
        SCOPED_TRACE(c.name);
        const QImage image = fixtures::testImage(100, 70, c.grey);
        const QString path = dir.filePath(QLatin1String(c.name));
        TIFF *tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
        const uint16_t samples = c.grey ? 1 : 3;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(100));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(70));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, c.bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(c.grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(16));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(16));
        // Bytes per sample: 1 for 8 bits, 2 for 16.
        const int bytes = c.bits / 8;
        std::vector<unsigned char> tile(size_t(TIFFTileSize64(tif)));
        // Seven tile columns and five tile rows: the last column spans 96 to 111, with four of its
        // columns inside the picture, and the last row spans 64 to 79, with six rows inside.
        for (int ty = 0; ty < 70; ty += 16)
            for (int tx = 0; tx < 100; tx += 16) {
                // Zero fill gives the parts of edge tiles outside the picture a defined value.
                std::fill(tile.begin(), tile.end(), 0);
                for (int y = ty; y < std::min(ty + 16, 70); ++y)
                    for (int x = tx; x < std::min(tx + 16, 100); ++x)
                        for (int s = 0; s < samples; ++s) {
                            const uchar v = image.constScanLine(y)[x * samples + s];
                            // The offset within the tile, counted from the tile's top-left corner.
                            unsigned char *to = tile.data() + (((y - ty) * 16 + (x - tx)) * samples + s) * bytes;
                            if (bytes == 1)
                                *to = v;
                            else
                                *reinterpret_cast<uint16_t *>(to) = uint16_t(v * 257);
                        }
                TIFFWriteTile(tif, tile.data(), uint32_t(tx), uint32_t(ty), 0, 0);
            }
        TIFFClose(tif);
        // Tiled layouts are taken by the line reader, not refused.
        ASSERT_NE(openTiffLines(path), nullptr);
        // The picture must come out exactly as written, 16-bit grey included.
        EXPECT_EQ(readImageFile(path), image);
    }
}
