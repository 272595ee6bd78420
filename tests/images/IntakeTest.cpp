// Image intake: what it refuses (damaged, hostile and misnamed files), and how it turns
// photographs upright by their EXIF orientation.
#include "ExifFixture.h"
#include "ImageFixtures.h"
#include "TestEnv.h"

#include "images/ImageCodec.h"
#include "images/ImageStore.h"
#include "images/LineIo.h"
#include "images/Orientation.h"
#include "images/Thumbnail.h"
#include "store/DBMod.h"
#include "store/Error.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTransform>

#include <gtest/gtest.h>

#include <functional>

#include <openjpeg-2.5/openjpeg.h>

using namespace images;
using fixtures::withOrientation;

namespace {

CodecParams cameraParams()
{
    CodecParams p;
    p.applyQuality(92);
    return p;
}

// A picture whose quarters differ: red, green / blue, yellow.
QImage quarters(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2, bottom = y >= height / 2;
            const QColor c = !bottom ? (right ? Qt::green : Qt::red) : (right ? Qt::yellow : Qt::blue);
            image.setPixelColor(x, y, c);
        }
    return image;
}

// The picture a camera stores for an upright picture and an orientation: the orientation's
// turn undone, with Qt's own image operations.
QImage storedFor(const QImage &upright, int orientation)
{
    const QTransform cw = QTransform().rotate(90);
    const QTransform ccw = QTransform().rotate(-90);
    switch (orientation) {
    case 2: return upright.mirrored(true, false);
    case 3: return upright.mirrored(true, true);
    case 4: return upright.mirrored(false, true);
    case 5: return upright.transformed(cw).mirrored(true, false); // transposed
    case 6: return upright.transformed(ccw);
    case 7: return upright.transformed(cw).mirrored(false, true); // transposed the other way
    case 8: return upright.transformed(cw);
    default: return upright;
    }
}

// The quarters' colours are where the upright picture has them (JPEG blurs the edges only).
void expectUprightQuarters(const QImage &image, const std::string &what)
{
    ASSERT_FALSE(image.isNull()) << what;
    const int w = image.width(), h = image.height();
    const std::pair<QPoint, QColor> probes[] = {{{w / 4, h / 4}, Qt::red},
                                                {{3 * w / 4, h / 4}, Qt::green},
                                                {{w / 4, 3 * h / 4}, Qt::blue},
                                                {{3 * w / 4, 3 * h / 4}, Qt::yellow}};
    for (const auto &[at, colour] : probes) {
        const QColor c = image.pixelColor(at);
        EXPECT_LE(std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                      + std::abs(c.blue() - colour.blue()),
                  60)
            << what << " at " << at.x() << "," << at.y() << ": " << c.name().toStdString() << " instead of "
            << colour.name().toStdString();
    }
}

class IntakeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("intake")));
        db->MyServer.execute(QStringLiteral("INSERT INTO documents (caption) VALUES ('with'), ('without')"));
        db->myDocs.open();
        db->myDocs.first();
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    QString write(const QString &name, const QByteArray &bytes)
    {
        fixtures::writeFile(path(name), bytes);
        return path(name);
    }

    int photoRows(int docId)
    {
        store::Result r =
            db->MyServer.query(QStringLiteral("SELECT COUNT(*) FROM photos WHERE doc_id = %1").arg(docId));
        r.next();
        return r.text(0).toInt();
    }
    QByteArray stored(const char *column, int docId)
    {
        store::Result r = db->MyServer.query(
            QStringLiteral("SELECT %1 FROM photos WHERE doc_id = %2").arg(QLatin1String(column)).arg(docId));
        return r.next() ? r.bytes(0) : QByteArray();
    }
    int currentId() { return db->myDocs.value(QStringLiteral("id")).toInt(); }

    QTemporaryDir dir;
    std::unique_ptr<TDBMod> db;
};

// The offset of the first byte of entropy-coded data (after the SOS segment).
qsizetype scanStart(const QByteArray &jpeg)
{
    const qsizetype sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    return sos + 2 + fixtures::be16(jpeg, sos + 2);
}

// The frame header's height and width replaced.
QByteArray claimingSize(QByteArray jpeg, int width, int height)
{
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    jpeg[sof + 5] = char(height >> 8), jpeg[sof + 6] = char(height & 0xFF);
    jpeg[sof + 7] = char(width >> 8), jpeg[sof + 8] = char(width & 0xFF);
    return jpeg;
}

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        crc ^= uchar(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBe32(QByteArray &b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
}

} // namespace

// ---- refusals

TEST_F(IntakeTest, DamagedAndHostileFilesAreRefusedAndTheStoredImageStays)
{
    const QByteArray good = encodeJpeg(fixtures::testImage(640, 480), cameraParams());
    const QString goodFile = write(QStringLiteral("good.jpg"), good);
    const qsizetype scan = scanStart(good);

    // A run of one-bits is no Huffman code: the coded data is corrupt, not just different.
    QByteArray badCode = good;
    for (int i = 0; i < 12; i += 2)
        badCode[scan + 200 + i] = '\xFF', badCode[scan + 201 + i] = '\x00';
    // A marker inside the coded data: the scan ends early.
    QByteArray strayMarker = good;
    strayMarker[scan + 300] = '\xFF', strayMarker[scan + 301] = '\xC4';

    const QByteArray png = encodePng(fixtures::testImage(64, 48));
    QByteArray pngBomb = png; // IHDR claims 20000 x 20000, its checksum made right again
    putBe32(pngBomb, 16, 20000), putBe32(pngBomb, 20, 20000);
    putBe32(pngBomb, 29, crc32(pngBomb.mid(12, 17)));

    // A text chunk before the end that claims 768 MB: libpng would allocate them at once.
    QByteArray pngLongChunk = png;
    pngLongChunk.insert(png.size() - 12, QByteArray("\x30\x00\x00\x25tEXtdate", 12));

    QByteArray tiffBomb = encodeTiff(fixtures::testImage(16, 16), CodecParams{});
    {
        // Width and height (tags 256, 257) of the first directory, little-endian LONG or SHORT.
        const qsizetype ifd = qsizetype(uchar(tiffBomb[4]) | uchar(tiffBomb[5]) << 8);
        const int count = uchar(tiffBomb[ifd]) | uchar(tiffBomb[ifd + 1]) << 8;
        for (int i = 0; i < count; ++i) {
            const qsizetype e = ifd + 2 + 12 * i;
            const int tag = uchar(tiffBomb[e]) | uchar(tiffBomb[e + 1]) << 8;
            if (tag == 256 || tag == 257) {
                tiffBomb[e + 8] = char(20000 & 0xFF), tiffBomb[e + 9] = char(20000 >> 8);
                if ((uchar(tiffBomb[e + 2]) | uchar(tiffBomb[e + 3]) << 8) == 4)
                    tiffBomb[e + 10] = tiffBomb[e + 11] = 0;
            }
        }
    }

    QByteArray bmpBomb = encodeBmp(fixtures::testImage(16, 16)); // width and height at 18 and 22, little-endian
    for (qsizetype at : {18, 22})
        bmpBomb[at] = char(20000 & 0xFF), bmpBomb[at + 1] = char(20000 >> 8), bmpBomb[at + 2] = bmpBomb[at + 3] = 0;

    // A bare JPEG 2000 code stream whose size marker claims 20000 x 20000 in one tile.
    QByteArray j2kBomb;
    {
        const QByteArray jp2 = encodeJp2(fixtures::testImage(64, 48), cameraParams());
        j2kBomb = jp2.mid(jp2.indexOf(QByteArray("\xFF\x4F\xFF\x51", 4)));
        for (qsizetype at : {6, 10, 22, 26}) // Xsiz, Ysiz, XTsiz, YTsiz after the SOC marker
            putBe32(j2kBomb, 2 + at, 20000);
    }

    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *says; // a piece of the message
    };
    const Case cases[] = {
        {"cut-at-40.jpg", good.left(good.size() * 4 / 10), "поврежд"},
        {"cut-at-90.jpg", good.left(good.size() * 9 / 10), "поврежд"},
        {"no-end-marker.jpg", good.left(good.size() - 2), "поврежд"},
        {"cut-at-40.jpeg", good.left(good.size() * 4 / 10), "поврежд"}, // re-encoded, not kept
        {"bad-code.jpg", badCode, "поврежд"},
        {"stray-marker.jpg", strayMarker, "поврежд"},
        {"bomb-20000.jpg", claimingSize(encodeJpeg(fixtures::testImage(16, 16), cameraParams()), 20000, 20000),
         "заголовок обещает 20000 × 20000"},
        {"bomb-65000.jpeg", claimingSize(good, 65000, 65000), "больше допустимых"},
        {"renamed.jpg", png, "не является"},
        {"bomb.png", pngBomb, "заголовок обещает 20000 × 20000"},
        {"long-chunk.png", pngLongChunk, "блок «tEXt» длиной 805306405 байт выходит за конец файла"},
        {"bomb.tif", tiffBomb, "заголовок обещает 20000 × 20000"},
        {"bomb.j2k", j2kBomb, "заголовок обещает 20000 × 20000"},
        {"bomb.bmp", bmpBomb, "BMP"}, // Qt's reader finds the header wrong before we ask its size
    };
    ASSERT_LT(cases[6].bytes.size(), 2048) << "the bomb is a small file";

    const int without = [this] {
        db->myDocs.next();
        const int id = currentId();
        db->myDocs.first();
        return id;
    }();
    StoreImageFile(*db, goodFile);
    const int with = currentId();
    const QByteArray before = stored("image", with);
    const QByteArray thumbBefore = stored("thumb", with);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = write(QLatin1String(c.name), c.bytes);
        for (int docId : {with, without}) {
            db->myDocs.locate(QStringLiteral("id"), docId);
            try {
                StoreImageFile(*db, file);
                ADD_FAILURE() << "stored";
            } catch (const Error &e) {
                EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says))) << e.message().toStdString();
                EXPECT_TRUE(e.message().contains(QLatin1String(c.name))) << e.message().toStdString();
            }
            EXPECT_NE(db->myPhotos.state(), store::DatasetState::Insert);
            EXPECT_NE(db->myPhotos.state(), store::DatasetState::Edit);
        }
        EXPECT_EQ(stored("image", with), before);
        EXPECT_EQ(stored("thumb", with), thumbBefore);
        EXPECT_EQ(photoRows(without), 0);
    }
}

TEST_F(IntakeTest, HarmlessOdditiesDoNotRefuseAJpeg)
{
    // Stray bytes between two header segments: libjpeg warns of "extraneous bytes before
    // marker" and reads the picture whole.
    const QByteArray good = encodeJpeg(fixtures::testImage(320, 240), cameraParams());
    const qsizetype dqt = good.indexOf(QByteArray("\xFF\xDB", 2));
    const QByteArray odd = good.left(dqt) + QByteArray("\x01\x02\x03", 3) + good.mid(dqt);
    const QString file = write(QStringLiteral("odd.jpg"), odd);
    StoreImageFile(*db, file);
    EXPECT_EQ(stored("image", currentId()), odd);
    EXPECT_EQ(decodeImage(odd), decodeImage(good));
}

TEST(SourceFiles, AFileCutShortWhileItIsReadIsAnError)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("scan.jpg"));
    fixtures::writeFile(file, QByteArray(10 * 1024 * 1024, 'x'));
    // Cut to a tenth after the first piece: a mapped file would end the program with SIGBUS on
    // the next page touched; reading finds fewer bytes than the size said.
    bool cut = false;
    try {
        readSourceFile(file, 0, [&](qint64) {
            if (!cut)
                QFile::resize(file, 1024 * 1024);
            cut = true;
        });
        ADD_FAILURE() << "read";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("изменился"))) << e.message().toStdString();
    }
    // Grown while read: also refused.
    fixtures::writeFile(file, QByteArray(10 * 1024 * 1024, 'x'));
    EXPECT_THROW(readSourceFile(file, 0,
                                [&](qint64) {
                                    QFile f(file);
                                    f.open(QIODevice::Append);
                                    f.write("more");
                                }),
                 Error);
    // A TIFF read line by line from its file, cut short half way.
    const QString tif = dir.filePath(QStringLiteral("scan.tif"));
    fixtures::writeFile(tif, encodeTiff(fixtures::testImage(300, 400), CodecParams{}));
    auto lines = openTiffLines(tif);
    ASSERT_NE(lines, nullptr);
    std::vector<unsigned char> line(300 * 3);
    for (int y = 0; y < 100; ++y)
        lines->readLine(line.data());
    QFile::resize(tif, 4096);
    EXPECT_THROW(
        {
            for (int y = 100; y < 400; ++y)
                lines->readLine(line.data());
        },
        Error);
}

// ---- upright pictures

TEST_F(IntakeTest, ExifOrientationsGiveUprightThumbnailsAndImages)
{
    const QImage upright = quarters(160, 80);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string what = "orientation " + std::to_string(orientation);
        SCOPED_TRACE(what);
        const QImage pixels = storedFor(upright, orientation).convertToFormat(QImage::Format_RGB888);
        const QByteArray jpeg = withOrientation(encodeJpeg(pixels, cameraParams()), orientation, orientation % 2);
        ASSERT_EQ(jpegOrientation(jpeg), orientation);
        // Qt's own reader, told to apply the tag, agrees on what upright is.
        {
            QByteArray copy = jpeg;
            QBuffer buffer(&copy);
            QImageReader reader(&buffer, "jpeg");
            reader.setAutoTransform(true);
            expectUprightQuarters(reader.read().convertToFormat(QImage::Format_RGB888), what + " (Qt)");
        }

        // Kept byte for byte, tag and all; the thumbnail is upright and sized by the upright rule.
        db->ImageFormat = 1;
        StoreImageFile(*db, write(QStringLiteral("photo.jpg"), jpeg));
        EXPECT_EQ(stored("image", currentId()), jpeg);
        const QImage thumb = decodeImage(stored("thumb", currentId()));
        EXPECT_EQ(thumb.size(), QSize(360, 180));
        expectUprightQuarters(thumb, what + " thumbnail");
        // Everything that shows or exports the kept file turns it upright.
        const QImage shown = decodeUpright(stored("image", currentId()));
        EXPECT_EQ(shown.size(), QSize(160, 80));
        expectUprightQuarters(shown, what + " shown");
        ASSERT_TRUE(SaveImageToFile(*db, path(QStringLiteral("out.png"))));
        expectUprightQuarters(decodeImage(fixtures::readFile(path(QStringLiteral("out.png")))), what + " exported");

        // Re-encoded: the pixels themselves are turned, and no tag is left to turn them again.
        db->ImageFormat = 0;
        StoreImageFile(*db, write(QStringLiteral("photo.jpeg"), jpeg));
        const QByteArray reencoded = stored("image", currentId());
        EXPECT_EQ(jpegOrientation(reencoded), 1);
        const QImage pixelsStored = decodeJpeg(reencoded);
        EXPECT_EQ(pixelsStored.size(), QSize(160, 80));
        expectUprightQuarters(pixelsStored, what + " re-encoded");
        expectUprightQuarters(decodeImage(stored("thumb", currentId())), what + " re-encoded thumbnail");
    }
}

TEST(Orientation, UnreadableTagsMeanAsStored)
{
    const QByteArray jpeg = encodeJpeg(fixtures::testImage(16, 16), cameraParams());
    EXPECT_EQ(jpegOrientation(jpeg), 1);
    EXPECT_EQ(jpegOrientation(withOrientation(jpeg, 9)), 1);
    EXPECT_EQ(jpegOrientation(withOrientation(jpeg, 0)), 1);
    // A segment cut short, and a directory offset past the end.
    QByteArray cut = withOrientation(jpeg, 6);
    EXPECT_EQ(exifOrientation(QByteArrayView(cut).sliced(6, 20)), 1);
    QByteArray farOffset = withOrientation(jpeg, 6);
    farOffset[6 + 6 + 4 + 3] = '\x7F';
    EXPECT_EQ(jpegOrientation(farOffset), 1);
}

// ---- sample depth and colour

TEST(SampleDepth, SixteenBitPngIsRoundedToEightBits)
{
    // 16639 / 65535 x 255 = 64.74: rounding gives 65, the high byte alone 64.
    QImage wide(4, 1, QImage::Format_Grayscale16);
    const quint16 values[4] = {0, 16639, 511, 65535};
    std::copy(values, values + 4, reinterpret_cast<quint16 *>(wide.scanLine(0)));
    const QImage back = decodeImage(encodePng(wide));
    ASSERT_EQ(back.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(back.constScanLine(0)[0], 0);
    EXPECT_EQ(back.constScanLine(0)[1], 65);
    EXPECT_EQ(back.constScanLine(0)[2], 2);
    EXPECT_EQ(back.constScanLine(0)[3], 255);

    QImage colour(1, 1, QImage::Format_RGBX64);
    colour.setPixelColor(0, 0, QColor::fromRgba64(16639, 511, 65535));
    const QImage rgb = decodeImage(encodePng(colour));
    ASSERT_EQ(rgb.format(), QImage::Format_RGB888);
    EXPECT_EQ(rgb.pixel(0, 0), qRgb(65, 2, 255));
}

TEST(SampleDepth, SixteenBitJpeg2000IsRoundedToEightBits)
{
    // A lossless 16-bit grey code stream of four points, written with OpenJPEG itself.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("wide.j2k"));
    const OPJ_INT32 values[4] = {0, 16639, 511, 65535};
    opj_image_cmptparm_t component{};
    component.dx = component.dy = 1;
    component.w = 4;
    component.h = 1;
    component.prec = 16;
    opj_image_t *image = opj_image_create(1, &component, OPJ_CLRSPC_GRAY);
    ASSERT_NE(image, nullptr);
    image->x1 = 4;
    image->y1 = 1;
    std::copy(values, values + 4, image->comps[0].data);
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    parameters.tcp_rates[0] = 0; // lossless
    parameters.cp_disto_alloc = 1;
    parameters.numresolution = 1;
    opj_codec_t *codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_setup_encoder(codec, &parameters, image);
    opj_stream_t *stream = opj_stream_create_default_file_stream(file.toLocal8Bit().constData(), OPJ_FALSE);
    const bool written = opj_start_compress(codec, image, stream) && opj_encode(codec, stream)
                         && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    ASSERT_TRUE(written);

    const QImage back = decodeImage(fixtures::readFile(file));
    ASSERT_EQ(back.format(), QImage::Format_Grayscale8);
    ASSERT_EQ(back.size(), QSize(4, 1));
    EXPECT_EQ(back.constScanLine(0)[0], 0);
    EXPECT_EQ(back.constScanLine(0)[1], 65); // 64.74: the high byte alone gave 64
    EXPECT_EQ(back.constScanLine(0)[2], 2);  // 1.99: the high byte alone gave 1
    EXPECT_EQ(back.constScanLine(0)[3], 255);
}

TEST_F(IntakeTest, GreyPicturesAreStoredAsYCbCrJpeg)
{
    const QString file = write(QStringLiteral("grey.png"), encodePng(fixtures::testImage(400, 300, true)));
    db->ImageFormat = 0;
    StoreImageFile(*db, file);
    const std::vector<std::pair<int, int>> ycbcr422 = {{2, 1}, {1, 1}, {1, 1}};
    EXPECT_EQ(fixtures::readJpegMarkers(stored("image", currentId())).sampling, ycbcr422);
    EXPECT_EQ(fixtures::readJpegMarkers(stored("thumb", currentId())).sampling, ycbcr422);
    StoreScannedImage(*db, fixtures::testImage(400, 300, true));
    EXPECT_EQ(fixtures::readJpegMarkers(stored("image", currentId())).sampling, ycbcr422);
}

// ---- large pictures

TEST(JpegWriting, AboveTheMemoryBudgetTheStandardTablesStreamTheSamePicture)
{
    CodecParams params;
    params.applyFixed();
    params.applyQuality(75);
    const QImage image = fixtures::testImage(333, 222);
    auto encode = [&](qint64 budget, qint64 maxBytes = 0) {
        auto writer = makeJpegWriter(image.width(), image.height(), false, params, maxBytes, budget);
        return encodeByLines(image, *writer);
    };
    ASSERT_GT(jpegCoefficientBytes(333, 222), 0);
    const QByteArray optimised = encode(jpegCoefficientBytes(333, 222));
    const QByteArray streamed = encode(jpegCoefficientBytes(333, 222) - 1);
    // The standard luminance DC table (counts 0 1 5 1 1 1 1 1 1): written only when streaming.
    const std::vector<int> standardDc = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    auto hasStandardDc = [&](const QByteArray &jpeg) {
        for (const fixtures::HuffmanTable &t : fixtures::readJpegMarkers(jpeg).huffman)
            if (t.counts == standardDc)
                return true;
        return false;
    };
    EXPECT_FALSE(hasStandardDc(optimised));
    EXPECT_TRUE(hasStandardDc(streamed));
    EXPECT_GT(streamed.size(), optimised.size());
    // Huffman coding is lossless: the same picture either way.
    EXPECT_EQ(decodeImage(streamed), decodeImage(optimised));
    // A byte limit stops the writer as soon as the stream passes it.
    EXPECT_THROW(encode(0, 1000), OutputTooLarge);
    EXPECT_THROW(encode(jpegCoefficientBytes(333, 222), 1000), OutputTooLarge);
}
