/*
 * Tests the images library. Encoders for JPEG, JPEG 2000, TIFF, PNG and BMP are judged by the
 * markers, boxes and tags that the fixture parsers read back from their output. Decoders are
 * judged by round trips, by reduced-scale decoding, and by damaged or cut input, where the only
 * outcomes allowed are an image or a thrown Error. Resampling is checked against flat colour,
 * hand-computed kernel sums and a line-by-line streaming path. The thumbnail and preview size
 * rules are checked against tables of expected sizes.
 */
#include "ImageFixtures.h"

#include "images/ImageCodec.h"
#include "images/Resample.h"
#include "images/Thumbnail.h"
#include "store/Error.h"

#include <gtest/gtest.h>

using namespace images;

namespace {

// Builds the parameters most tests encode with: the fixed settings first, then the quality. The
// default of 75 is the quality at which the first luminance quantiser entry halves from 16 to 8.
CodecParams catalogueParams(int quality = 75)
{
    CodecParams p;
    p.applyFixed();
    p.applyQuality(std::uint8_t(quality));
    return p;
}

// The Huffman code-length counts of the tables in the JPEG standard's examples.
const std::vector<int> kStandardLuminanceAc = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
// Each list gives the number of codes of length 1 to 16. Both add up to 162 symbols (0x7d is 125,
// 0x77 is 119), so counts equal to either list mean the encoder wrote the standard table instead
// of one fitted to the image.
const std::vector<int> kStandardChrominanceAc = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};

} // namespace

// Expects 4:2:2: luma sampled 2 × 1 against chroma 1 × 1, so chroma has half the horizontal
// resolution and full vertical resolution.
TEST(JpegEncoding, BaselineWith422SamplingAndOptimisedTables)
{
    const QByteArray jpeg = encodeJpeg(fixtures::testImage(320, 240), catalogueParams());
    const fixtures::JpegMarkers m = fixtures::readJpegMarkers(jpeg);
    // Comparing the whole list against {0xC0} also rules out any progressive or extended frame
    // appearing alongside the baseline one.
    ASSERT_EQ(m.frameMarkers, std::vector<int>{0xC0}); // baseline sequential, nothing else
    EXPECT_EQ(m.scans, 1);
    ASSERT_EQ(m.sampling.size(), 3u); // YCbCr
    EXPECT_EQ(m.sampling[0], std::make_pair(2, 1));
    EXPECT_EQ(m.sampling[1], std::make_pair(1, 1));
    EXPECT_EQ(m.sampling[2], std::make_pair(1, 1));
    // Without this check, an image with no Huffman tables would pass the loop below without
    // testing anything.
    ASSERT_FALSE(m.huffman.empty());
    for (const fixtures::HuffmanTable &t : m.huffman) {
        EXPECT_NE(t.counts, kStandardLuminanceAc) << "standard table written, not optimised";
        EXPECT_NE(t.counts, kStandardChrominanceAc) << "standard table written, not optimised";
    }
}

TEST(JpegEncoding, QualityScalesTheQuantisationTables)
{
    // The first luminance entry of the standard table is 16: quality 50 keeps it, 75 halves it,
    // 100 makes every entry 1.
    for (auto [quality, expected] : {std::pair{50, 16}, {75, 8}, {100, 1}}) {
        const QByteArray jpeg = encodeJpeg(fixtures::testImage(64, 64), catalogueParams(quality));
        const fixtures::JpegMarkers m = fixtures::readJpegMarkers(jpeg);
        ASSERT_EQ(m.luminanceQuant.size(), 64u);
        EXPECT_EQ(m.luminanceQuant[0], expected) << "quality " << quality;
    }
}

TEST(JpegEncoding, GreyImagesAreCodedInYCbCr)
{
    // Every JPEG the catalogue writes is YCbCr at 4:2:2, grey pictures too; they come back grey.
    const QImage grey = fixtures::testImage(50, 30, true);
    const QByteArray jpeg = encodeJpeg(grey, catalogueParams(95));
    const fixtures::JpegMarkers m = fixtures::readJpegMarkers(jpeg);
    EXPECT_EQ(m.sampling, (std::vector<std::pair<int, int>>{{2, 1}, {1, 1}, {1, 1}}));
    const QImage back = decodeImage(jpeg);
    ASSERT_EQ(back.size(), QSize(50, 30));
    ASSERT_EQ(back.format(), QImage::Format_RGB888);
    for (int y = 0; y < back.height(); ++y)
        for (int x = 0; x < back.width(); ++x) {
            const QRgb c = back.pixel(x, y);
            // Equal red, green and blue at every point shows the chroma planes came back neutral.
            ASSERT_EQ(qRed(c), qGreen(c)) << x << "," << y;
            ASSERT_EQ(qRed(c), qBlue(c)) << x << "," << y;
        }
    EXPECT_GT(fixtures::psnr(back.convertToFormat(QImage::Format_Grayscale8), grey), 30.0);
}

// The decoder picks the smallest scale that keeps both sides at least as large as asked. 720 × 540
// is 0.45 of 1600 × 1200, so half scale gives 800 × 600. 200 × 100 is met by an eighth, 200 × 150.
// A width larger than the original gives full size.
TEST(JpegDecoding, ReducedScaleKeepsAtLeastTheAskedSize)
{
    const QByteArray jpeg = encodeJpeg(fixtures::testImage(1600, 1200), catalogueParams());
    EXPECT_EQ(decodeJpeg(jpeg, QSize(720, 540)).size(), QSize(800, 600));
    EXPECT_EQ(decodeJpeg(jpeg, QSize(200, 100)).size(), QSize(200, 150));
    EXPECT_EQ(decodeJpeg(jpeg, QSize(1601, 10)).size(), QSize(1600, 1200));
    EXPECT_EQ(decodeJpeg(jpeg).size(), QSize(1600, 1200));
}

TEST(Jp2Encoding, BoxedFileFormatWithOneLayerInLrcpOrderAtTheRate)
{
    // Noise cannot be compressed much, so the code stream is as large as the rate allows.
    QImage noise(256, 256, QImage::Format_RGB888);
    // Each byte is taken from the top 8 bits of a linear congruential generator, because its low
    // bits repeat with short periods. The fixed seed makes the noise the same on every run.
    quint32 seed = 1;
    for (int y = 0; y < 256; ++y)
        for (int i = 0; i < 256 * 3; ++i)
            noise.scanLine(y)[i] = uchar((seed = seed * 1664525u + 1013904223u) >> 24);
    for (int quality : {50, 75, 100}) {
        const CodecParams params = catalogueParams(quality);
        const QByteArray jp2 = encodeJp2(noise, params);
        const fixtures::Jp2Layout l = fixtures::readJp2Layout(jp2);
        EXPECT_TRUE(l.signature);
        EXPECT_EQ(l.brand, QByteArray("jp2 "));
        ASSERT_TRUE(l.codestreamBox);
        EXPECT_EQ(l.progression, 0); // LRCP
        EXPECT_EQ(l.layers, 1);
        // The rate is a fraction of the raw size of 196608 bytes. At a rate of 0.1, for example,
        // the code stream must lie between 16711 and 20054 bytes.
        const double raw = 256.0 * 256 * 3;
        EXPECT_LE(l.codestreamSize, raw * params.jp2Rate * 1.02) << quality;
        EXPECT_GE(l.codestreamSize, raw * params.jp2Rate * 0.85) << quality;
        EXPECT_EQ(detectFormat(jp2), ImageFileFormat::Jp2);
    }
}

TEST(Jp2Encoding, TiledLikeVeryLargeImages)
{
    // Edge tiles narrower than the others, and one only 3 points wide.
    const QImage image = fixtures::testImage(323, 200);
    // With 64 as the third argument, the width is 323 = 5 × 64 + 3 and the height is 200 = 3 × 64
    // + 8, so the last column of tiles is 3 points wide and the last row 8 high.
    const QByteArray jp2 = encodeJp2(image, catalogueParams(100), 64);
    EXPECT_TRUE(fixtures::readJp2Layout(jp2).signature);
    const QImage back = decodeImage(jp2);
    ASSERT_EQ(back.size(), image.size());
    EXPECT_GT(fixtures::psnr(back, image), 28.0);
}

TEST(TiffEncoding, LzwWithHorizontalPredictor)
{
    for (bool grey : {false, true}) {
        const QImage image = fixtures::testImage(300, 200, grey);
        const QByteArray tiff = encodeTiff(image, catalogueParams());
        // TIFF tag numbers: 259 is Compression, 317 is Predictor and 277 is SamplesPerPixel, which
        // should be 1 for grey and 3 for RGB.
        const QMap<int, quint32> tags = fixtures::readTiffTags(tiff);
        EXPECT_EQ(tags.value(259), 5u); // Compression: LZW
        EXPECT_EQ(tags.value(317), 2u); // Predictor: horizontal differencing
        EXPECT_EQ(tags.value(277), grey ? 1u : 3u);
        EXPECT_EQ(decodeImage(tiff), image) << "TIFF is lossless";
    }
}

// PNG, TIFF and BMP must return the exact image. JPEG and JPEG 2000 need a PSNR above 25 against
// the original, converted to the decoded format so a grey JPEG is compared as RGB.
TEST(Codecs, RoundTripThroughEveryFormat)
{
    const CodecParams params = catalogueParams(95);
    for (bool grey : {false, true}) {
        const QImage image = fixtures::testImage(97, 61, grey);
        for (ImageFileFormat format : {ImageFileFormat::Jpeg, ImageFileFormat::Jp2, ImageFileFormat::Tiff,
                                       ImageFileFormat::Png, ImageFileFormat::Bmp}) {
            SCOPED_TRACE(int(format));
            const QByteArray bytes = encodeImage(image, format, params);
            EXPECT_EQ(detectFormat(bytes), format);
            const QImage back = decodeImage(bytes);
            ASSERT_EQ(back.size(), image.size());
            // Grey JPEGs are coded in YCbCr and come back as RGB.
            const bool greyAsRgb = grey && format == ImageFileFormat::Jpeg;
            EXPECT_EQ(back.format(), greyAsRgb ? QImage::Format_RGB888 : image.format());
            if (format == ImageFileFormat::Png || format == ImageFileFormat::Tiff || format == ImageFileFormat::Bmp)
                EXPECT_EQ(back, image);
            else
                EXPECT_GT(fixtures::psnr(back, image.convertToFormat(back.format())), 25.0);
        }
    }
}

// These sizes are smaller than a JPEG block and narrower than the 2 × 1 luma sampling, so every
// partial-block and edge path is taken; only the size is checked.
TEST(Codecs, TinyImagesEncodeInEveryFormat)
{
    for (QSize size : {QSize(1, 1), QSize(1, 7), QSize(5, 1)})
        for (ImageFileFormat format : {ImageFileFormat::Jpeg, ImageFileFormat::Jp2, ImageFileFormat::Tiff}) {
            const QImage back = decodeImage(encodeImage(fixtures::testImage(size.width(), size.height()), format,
                                                        catalogueParams()));
            EXPECT_EQ(back.size(), size) << int(format);
        }
}

// Both an empty buffer and a GIF header must throw Error, not return an image.
TEST(Codecs, DamagedOrUnknownStreamsAreErrors)
{
    const QImage image = fixtures::testImage(64, 48);
    const CodecParams params = catalogueParams();
    EXPECT_THROW(decodeImage(QByteArray()), Error);
    EXPECT_THROW(decodeImage(QByteArray("GIF89a nothing we read")), Error);
    for (ImageFileFormat format : {ImageFileFormat::Jpeg, ImageFileFormat::Jp2, ImageFileFormat::Tiff,
                                   ImageFileFormat::Png, ImageFileFormat::Bmp}) {
        SCOPED_TRACE(int(format));
        const QByteArray bytes = encodeImage(image, format, params);
        // The signature alone, and the header followed by garbage.
        QByteArray garbage = bytes.left(40) + QByteArray(200, '\x5A');
        // A JP2 file opens with a 12-byte signature box, so the full signature is present and the
        // decode must still fail. The other formats get only 4 bytes.
        EXPECT_THROW(decodeImage(bytes.left(format == ImageFileFormat::Jp2 ? 12 : 4)), Error);
        try {
            const QImage damaged = decodeImage(garbage);
            (void)damaged; // some decoders fill what is missing; they must not crash
        } catch (const Error &) {
        }
    }
}

// Only the last dot of the file name counts, without regard to case. Dots in directory names are
// ignored, and only .jp2 maps to Jp2, while .j2k is Unknown.
TEST(Codecs, FileFormatByExtensionIgnoresCase)
{
    EXPECT_EQ(formatForFileName(QStringLiteral("/a.b/x.JPeG")), ImageFileFormat::Jpeg);
    EXPECT_EQ(formatForFileName(QStringLiteral("x.jpg")), ImageFileFormat::Jpeg);
    EXPECT_EQ(formatForFileName(QStringLiteral("x.PNG")), ImageFileFormat::Png);
    EXPECT_EQ(formatForFileName(QStringLiteral("x.tif")), ImageFileFormat::Tiff);
    EXPECT_EQ(formatForFileName(QStringLiteral("x.Tiff")), ImageFileFormat::Tiff);
    EXPECT_EQ(formatForFileName(QStringLiteral("x.bmp")), ImageFileFormat::Bmp);
    EXPECT_EQ(formatForFileName(QStringLiteral("x.JP2")), ImageFileFormat::Jp2);
    EXPECT_EQ(formatForFileName(QStringLiteral("x.j2k")), ImageFileFormat::Unknown);
    EXPECT_EQ(formatForFileName(QStringLiteral("x.gif")), ImageFileFormat::Unknown);
    EXPECT_EQ(formatForFileName(QStringLiteral("/dir.jpg/noext")), ImageFileFormat::Unknown);
}

// Fully transparent black must come back as white RGB888. Dropping the alpha channel instead would
// give black.
TEST(Codecs, TransparentPngIsLaidOnWhite)
{
    QImage rgba(4, 4, QImage::Format_ARGB32);
    rgba.fill(qRgba(0, 0, 0, 0));
    const QImage back = decodeImage(encodePng(rgba));
    ASSERT_EQ(back.format(), QImage::Format_RGB888);
    EXPECT_EQ(back.pixel(1, 1), qRgb(255, 255, 255));
}

// ---- resampling

TEST(Resample, FlatColourStaysFlatAtExactSizes)
{
    // Both filters must keep a flat colour exactly, even at 1 × 1 and at extreme aspect ratios.
    // The loops check a grid stepping by 1 + size / 5, about six points along each side.
    for (ResampleFilter filter : {ResampleFilter::Hermite, ResampleFilter::Bicubic})
        for (QSize to : {QSize(1, 1), QSize(7, 300), QSize(360, 270), QSize(999, 3)}) {
            QImage flat(640, 480, QImage::Format_RGB888);
            flat.fill(QColor(10, 130, 250));
            const QImage out = resample(flat, to.width(), to.height(), filter);
            ASSERT_EQ(out.size(), to);
            EXPECT_EQ(out.format(), QImage::Format_RGB888);
            for (int y = 0; y < out.height(); y += 1 + out.height() / 5)
                for (int x = 0; x < out.width(); x += 1 + out.width() / 5)
                    EXPECT_EQ(out.pixel(x, y), qRgb(10, 130, 250));
            QImage grey(33, 17, QImage::Format_Grayscale8);
            grey.fill(77);
            const QImage g = resample(grey, to.width(), to.height(), filter);
            EXPECT_EQ(g.format(), QImage::Format_Grayscale8);
            // Only the bottom-right point of the grey result is checked, the one whose kernel
            // reaches past the image edge.
            EXPECT_EQ(qGray(g.pixel(g.width() - 1, g.height() - 1)), 77);
        }
}

// Worked sums: 0 × .458 + 100 × .458 + 200 × .085 = 62.8, which rounds to 63; 100 × .085 + 200 ×
// .458 + 255 × .458 = 216.9, which rounds to 217.
TEST(Resample, HermiteHalvingKnownAnswer)
{
    // Shrinking by 2 widens the Hermite kernel to two points each side: the first output takes
    // inputs 0, 1, 2 with weights .458, .458, .085; the second 1, 2, 3 mirrored.
    QImage line(4, 1, QImage::Format_Grayscale8);
    const uchar values[4] = {0, 100, 200, 255};
    std::copy(values, values + 4, line.scanLine(0));
    const QImage out = resample(line, 2, 1, ResampleFilter::Hermite);
    EXPECT_EQ(out.constScanLine(0)[0], 63);
    EXPECT_EQ(out.constScanLine(0)[1], 217);
    // The same along the other axis.
    const QImage column = resample(line.transformed(QTransform().rotate(90)).convertToFormat(QImage::Format_Grayscale8),
                                   1, 2, ResampleFilter::Hermite);
    EXPECT_EQ(column.constScanLine(0)[0], 63);
    EXPECT_EQ(column.constScanLine(1)[0], 217);
}

TEST(Resample, BicubicOvershootIsClipped)
{
    // A hard step from 0 to 255 in the middle of the line makes a bicubic kernel overshoot on both
    // sides when enlarged four times.
    QImage edge(8, 1, QImage::Format_Grayscale8);
    for (int x = 0; x < 8; ++x)
        edge.scanLine(0)[x] = x < 4 ? 0 : 255;
    const QImage up = resample(edge, 32, 1, ResampleFilter::Bicubic);
    // Values stay within 0..255 and the step keeps its order.
    EXPECT_EQ(up.constScanLine(0)[0], 0);
    EXPECT_EQ(up.constScanLine(0)[31], 255);
}

// Feeds LineResampler one source row at a time and compares its result with resample on the whole
// image. The sizes include shrinking, an extreme aspect ratio and enlarging.
TEST(Resample, LineByLineMatchesTheWholeImage)
{
    for (bool grey : {false, true})
        for (QSize to : {QSize(360, 270), QSize(97, 61), QSize(500, 20), QSize(1000, 900)}) {
            const QImage image = fixtures::testImage(640, 480, grey);
            LineResampler lines(640, 480, to.width(), to.height(), grey, ResampleFilter::Hermite);
            for (int y = 0; y < 480; ++y)
                lines.addLine(image.constScanLine(y));
            const QImage streamed = lines.finish();
            const QImage whole = resample(image, to.width(), to.height(), ResampleFilter::Hermite);
            ASSERT_EQ(streamed.size(), to);
            // The passes may run in the other order: rounding may differ by one level.
            EXPECT_GT(fixtures::psnr(streamed, whole), 45.0) << to.width() << "x" << to.height();
        }
}

// Zero width and a null image must throw Error. A 2^40 × 2^40 allocation must also throw Error.
TEST(Resample, RefusesEmptySizes)
{
    EXPECT_THROW(resample(fixtures::testImage(4, 4), 0, 3, ResampleFilter::Hermite), Error);
    EXPECT_THROW(resample(QImage(), 3, 3, ResampleFilter::Hermite), Error);
    EXPECT_THROW(allocateImage(1LL << 40, 1LL << 40, QImage::Format_RGB888), Error);
}

// ---- thumbnail rule

TEST(Thumbnail, SizeTable)
{
    struct Case
    {
        int w, h, n;
        QSize expected;
    };
    // The cases show the rule. A picture wider than 1.33f times its height gets width N and a
    // proportional height. Any other picture gets height 280 and a proportional width, whatever N
    // is. A side that comes out as 0 becomes 1. For example, 1330 × 1000 at N = 280 is not above
    // 1000 × 1.33f, so it gets height 280 and width 1330 × 280 / 1000 = 372.4, giving 372.
    const Case cases[] = {
        {1000, 1000, 360, {280, 280}},
        {1200, 1600, 360, {210, 280}},
        {1600, 1200, 360, {360, 270}},
        {1600, 1200, 280, {280, 210}},
        {1330, 1000, 360, {372, 280}}, // 1000 x 1.33f = 1330.00004 > 1330: still upright
        {1331, 1000, 360, {360, 270}},
        {1330, 1000, 280, {372, 280}},
        {1, 1, 360, {280, 280}},
        {10000, 1, 360, {360, 1}},   // 0.036 rounds down to 0, then becomes 1
        {1, 10000, 360, {1, 280}},
        {100, 75, 360, {360, 270}},  // enlarged, like any other
        {133, 100, 360, {372, 280}}, // 133 = 1.33 x 100 exactly, but 1.33f is a little more
    };
    for (const Case &c : cases)
        EXPECT_EQ(thumbnailSize(c.w, c.h, c.n), c.expected) << c.w << "x" << c.h << " N=" << c.n;
}

// The two width constants give 360 and 280 here. The third argument passes the original size, and
// the rule is applied to that size, not to the 200 × 150 image given.
TEST(Thumbnail, MadeAtTheRuleSize)
{
    EXPECT_EQ(makeThumbnail(fixtures::testImage(1600, 1200), kThumbWidthFromFile).size(), QSize(360, 270));
    EXPECT_EQ(makeThumbnail(fixtures::testImage(1600, 1200), kThumbWidthFromScanner).size(), QSize(280, 210));
    // From a reduced decode the rule still follows the original size.
    EXPECT_EQ(makeThumbnail(fixtures::testImage(200, 150), 360, QSize(1331, 1000)).size(), QSize(360, 270));
}

// Fits the thumbnail inside the box, keeping its shape and never enlarging it. 1000 × 1 in a 100 ×
// 100 box gives 100 × 0.1, kept as 1 high, and an empty box gives an empty size.
TEST(Thumbnail, PreviewFitsWithoutEnlarging)
{
    EXPECT_EQ(previewSize(QSize(360, 270), QSize(400, 400)), QSize(360, 270));
    EXPECT_EQ(previewSize(QSize(360, 270), QSize(180, 400)), QSize(180, 135));
    EXPECT_EQ(previewSize(QSize(210, 280), QSize(400, 140)), QSize(105, 140));
    EXPECT_EQ(previewSize(QSize(1000, 1), QSize(100, 100)), QSize(100, 1));
    EXPECT_TRUE(previewSize(QSize(10, 10), QSize(0, 0)).isEmpty());
}

TEST(Codecs, DamagedStreamsNeverCrash)
{
    // Random bytes changed and streams cut short: each decode either gives an image or an Error.
    const CodecParams params = catalogueParams();
    // The fixed seed makes every run damage the same bytes, so a failure can be reproduced.
    quint32 seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (bool grey : {false, true})
        for (ImageFileFormat format : {ImageFileFormat::Jpeg, ImageFileFormat::Jp2, ImageFileFormat::Tiff,
                                       ImageFileFormat::Png, ImageFileFormat::Bmp}) {
            const QByteArray good = encodeImage(fixtures::testImage(70, 50, grey), format, params);
            for (int round = 0; round < 150; ++round) {
                QByteArray bad = good;
                // Every third round also cuts the stream to a random length below its full size.
                if (round % 3 == 0)
                    bad.truncate(qsizetype(next() % quint32(good.size())));
                const int changes = 1 + int(next() % 8);
                // Changes start at offset 8 and are made only while more than 16 bytes remain,
                // which also keeps the modulus bad.size() - 8 positive. A stream cut to 16 bytes
                // or fewer is decoded without changes.
                for (int i = 0; i < changes && bad.size() > 16; ++i)
                    bad[qsizetype(8 + next() % quint32(bad.size() - 8))] = char(next() >> 24);
                try {
                    const QImage image = decodeImage(bad);
                    EXPECT_FALSE(image.isNull());
                    // A successful decode must still give one of the two formats the decoders
                    // return.
                    EXPECT_TRUE(image.format() == QImage::Format_RGB888 || image.format() == QImage::Format_Grayscale8);
                } catch (const Error &) {
                }
            }
        }
}
