/*
 * Tests how image files and scanned pictures end up in the photos table for the document that
 * myDocs stands on, and how they come back out. Each test gets a fresh data module with two
 * documents and no photos, plus a temporary folder for its files. StoreImageFile and
 * StoreScannedImage write the image and thumbnail columns, GetThumbnail reads the thumbnail
 * through MyThumbs, and SaveImageToFile exports the stored picture. The tests check which files
 * are kept unchanged and which are re-encoded, and that every refusal leaves both the row and the
 * datasets as they were. The last tests cover the dialog filter strings, the suggested export
 * names and the quality setting.
 */
#include "ImageFixtures.h"
#include "TestEnv.h"

#include "images/ImageCodec.h"
#include "images/ImageStore.h"
#include "images/Thumbnail.h"
#include "store/DBMod.h"
#include "store/Error.h"

#include <QDir>
#include <QFileSystemModel>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace images;

namespace {

// Shared fixture: the database and the temporary folder live only as long as one test, so no
// stored row reaches another test.
class ImageStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The database name is made unique per test, so the photo row counts below start from zero
        // each time.
        db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("img")));
        // Two documents, so a test can move from the first to the second with next() and check
        // that each gets its own photos row.
        db->MyServer.execute(QStringLiteral("INSERT INTO documents (caption) VALUES ('first'), ('second')"));
        db->myDocs.open();
        // Leaves the cursor on the first document, whose id currentId reads; the storing calls act
        // on this current row.
        db->myDocs.first();
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    // A file written by a codec of the test's own choosing (not the catalogue's parameters).
    QString jpegFile(const QString &name, QSize size = QSize(1600, 1200))
    {
        // Quality 90 differs from the catalogue's default of 75, so a stored image equal to the
        // file's bytes shows the file was kept rather than re-encoded.
        CodecParams other;
        other.applyQuality(90);
        fixtures::writeFile(path(name), encodeJpeg(fixtures::testImage(size.width(), size.height()), other));
        return path(name);
    }

    int photoRows()
    {
        // Counts rows over the whole table, so a test can tell a new row from a replaced one.
        store::Result r = db->MyServer.query(QStringLiteral("SELECT COUNT(*) FROM photos"));
        r.next();
        return r.text(0).toInt();
    }

    QByteArray stored(const char *column, int docId)
    {
        // Gives an empty array when the document has no photos row, so comparing with an earlier
        // value also covers a row that was never written.
        store::Result r = db->MyServer.query(QStringLiteral("SELECT %1 FROM photos WHERE doc_id = %2")
                                                 .arg(QLatin1String(column))
                                                 .arg(docId));
        return r.next() ? r.bytes(0) : QByteArray();
    }

    // After myDocs.next() this is the second document's id.
    int currentId() { return db->myDocs.value(QStringLiteral("id")).toInt(); }

    QTemporaryDir dir;
    std::unique_ptr<TDBMod> db;
};

} // namespace

TEST_F(ImageStoreTest, JpgFileIsStoredByteForByteWhateverTheStorageFormat)
{
    const QString file = jpegFile(QStringLiteral("photo.jpg"));
    // Every pass stores into the same document, so each replaces the last, hence the single row at
    // the end.
    for (quint8 format : {0, 1, 2}) {
        db->ImageFormat = format;
        StoreImageFile(*db, file);
        EXPECT_EQ(stored("image", currentId()), fixtures::readFile(file)) << "format " << int(format);
        const QByteArray thumb = stored("thumb", currentId());
        EXPECT_EQ(detectFormat(thumb), ImageFileFormat::Jpeg);
        // 1600 x 1200 reduced to 360 wide keeps 4:3, which gives 270 high.
        EXPECT_EQ(decodeImage(thumb).size(), QSize(360, 270));
    }
    EXPECT_EQ(photoRows(), 1);
}

TEST_F(ImageStoreTest, JpgThumbnailFromReducedDecodeMatchesTheFullDecode)
{
    // The stored thumbnail is made from a reduced-scale decode; before its JPEG encoding it must
    // stay close to one made from the full decode. The test picture's sharp checkerboard is the
    // hard case: a reduced decode at the thumbnail's own size gave 26 dB here.
    for (QSize size : {QSize(4000, 3000), QSize(1331, 1000), QSize(1200, 1600), QSize(200, 100)}) {
        const QString file = jpegFile(QStringLiteral("photo.jpg"), size);
        const QByteArray bytes = fixtures::readFile(file);
        // One thumbnail comes from the compressed bytes through the reduced decode, the other from
        // the full decode reduced by makeThumbnail.
        const QImage fast = thumbnailOfStream(bytes);
        const QImage full = makeThumbnail(decodeImage(bytes), kThumbWidthFromFile);
        // The size must match thumbnailSize even for 200 x 100, a picture narrower than the
        // thumbnail width.
        ASSERT_EQ(fast.size(), thumbnailSize(size.width(), size.height(), kThumbWidthFromFile));
        EXPECT_GT(fixtures::psnr(fast, full), 40.0) << size.width() << "x" << size.height();
        // And the stored thumbnail is that picture, JPEG-encoded.
        EXPECT_EQ(decodeImage(makeImagePairFromFile(file, 0, db->codec).thumb), decodeImage(encodeJpeg(fast, db->codec)));
    }
}

TEST_F(ImageStoreTest, OtherExtensionsAreReencodedInTheStorageFormat)
{
    // The same JPEG bytes are saved under other names below, so only the name differs from the
    // kept photo.jpg case.
    const QByteArray jpegBytes = fixtures::readFile(jpegFile(QStringLiteral("source.jpg")));
    fixtures::writeFile(path(QStringLiteral("upper.JPG")), jpegBytes);
    fixtures::writeFile(path(QStringLiteral("long.jpeg")), jpegBytes);
    fixtures::writeFile(path(QStringLiteral("scan.tif")),
                        encodeTiff(fixtures::testImage(800, 1000), CodecParams{})); // uncompressed
    fixtures::writeFile(path(QStringLiteral("drawing.png")), encodePng(fixtures::testImage(500, 300, true)));
    fixtures::writeFile(path(QStringLiteral("old.bmp")), encodeBmp(fixtures::testImage(640, 480)));
    fixtures::writeFile(path(QStringLiteral("art.j2k")),
                        encodeJp2(fixtures::testImage(640, 480), db->codec)); // boxed, whatever the name says
    struct Case
    {
        QString file;
        QSize thumb;
    };
    // The expected thumbnails keep each source's shape: 800 x 1000 becomes 224 x 280, 500 x 300
    // becomes 360 x 216, and the 4:3 sources become 360 x 270.
    const Case sources[] = {{QStringLiteral("upper.JPG"), {360, 270}},  {QStringLiteral("long.jpeg"), {360, 270}},
                            {QStringLiteral("scan.tif"), {224, 280}},   {QStringLiteral("drawing.png"), {360, 216}},
                            {QStringLiteral("old.bmp"), {360, 270}},    {QStringLiteral("art.j2k"), {360, 270}}};
    const std::pair<quint8, ImageFileFormat> formats[] = {
        {0, ImageFileFormat::Jpeg}, {1, ImageFileFormat::Jp2}, {2, ImageFileFormat::Tiff}};
    for (const auto &[setting, format] : formats) {
        db->ImageFormat = setting;
        for (const Case &c : sources) {
            SCOPED_TRACE(c.file.toStdString() + " format " + std::to_string(setting));
            StoreImageFile(*db, path(c.file));
            const QByteArray image = stored("image", currentId());
            // Even upper.JPG and long.jpeg are re-encoded; in the first test, photo.jpg with the
            // same kind of bytes was kept unchanged.
            EXPECT_NE(image, fixtures::readFile(path(c.file)));
            // The stored format follows the ImageFormat setting, not the source's format.
            EXPECT_EQ(detectFormat(image), format);
            EXPECT_EQ(decodeImage(stored("thumb", currentId())).size(), c.thumb);
        }
    }
    // All eighteen stores went into the first document's row.
    EXPECT_EQ(photoRows(), 1);
}

TEST_F(ImageStoreTest, TiffScansGoLineByLineIntoEveryStorageFormat)
{
    // Strip TIFFs are stored without holding the whole picture: the result must be what the
    // whole-image path gives.
    struct Source
    {
        const char *name;
        QImage image;
        CodecParams params;
    };
    CodecParams plain; // uncompressed, one strip layout of libtiff's choosing
    // The RGB scan is written with the catalogue's parameters and the grey one uncompressed, so
    // both layouts go through the line-by-line path.
    const Source sources[] = {{"rgb.tif", fixtures::testImage(517, 389), db->codec},
                              {"grey.tif", fixtures::testImage(389, 517, true), plain}};
    for (const Source &source : sources) {
        SCOPED_TRACE(source.name);
        const QString file = path(QLatin1String(source.name));
        fixtures::writeFile(file, encodeTiff(source.image, source.params));
        // The reference thumbnail is made from the in-memory picture by the whole-image route and
        // JPEG-encoded with the catalogue's codec, as the store encodes it.
        const QImage expectedThumb = decodeImage(encodeJpeg(makeThumbnail(source.image, kThumbWidthFromFile), db->codec));
        for (quint8 format : {0, 1, 2}) {
            db->ImageFormat = format;
            StoreImageFile(*db, file);
            const QImage image = decodeImage(stored("image", currentId()));
            ASSERT_EQ(image.size(), source.image.size());
            // Setting 2 stores TIFF, which gives the picture back exactly; the other two are lossy
            // and are held to 28 dB.
            if (format == 2)
                EXPECT_EQ(image, source.image);
            else // a grey JPEG comes back as RGB
                EXPECT_GT(fixtures::psnr(image, source.image.convertToFormat(image.format())), 28.0);
            const QImage thumb = decodeImage(stored("thumb", currentId()));
            // The thumbnail made from lines must match the whole-image thumbnail in size and stay
            // within 35 dB.
            ASSERT_EQ(thumb.size(), expectedThumb.size());
            EXPECT_GT(fixtures::psnr(thumb, expectedThumb), 35.0);
        }
    }
    // A scan cut short is refused, and the stored image stays.
    const QByteArray before = stored("image", currentId());
    QByteArray cut = fixtures::readFile(path(QStringLiteral("grey.tif")));
    // Half the file keeps the header but loses part of the strip data, so the picture can be
    // opened but not read to the end.
    cut.truncate(cut.size() / 2);
    fixtures::writeFile(path(QStringLiteral("cut.tif")), cut);
    EXPECT_THROW(StoreImageFile(*db, path(QStringLiteral("cut.tif"))), Error);
    EXPECT_EQ(stored("image", currentId()), before);
}

TEST_F(ImageStoreTest, StoredImagesCarryTheCodecParameters)
{
    fixtures::writeFile(path(QStringLiteral("scan.png")), encodePng(fixtures::testImage(400, 300)));

    db->ImageFormat = 0;
    StoreImageFile(*db, path(QStringLiteral("scan.png")));
    // The markers are parsed from the stored bytes, so the check covers what was written and not
    // the parameters in memory.
    const fixtures::JpegMarkers jpeg = fixtures::readJpegMarkers(stored("image", currentId()));
    EXPECT_EQ(jpeg.frameMarkers, std::vector<int>{0xC0});
    ASSERT_EQ(jpeg.sampling.size(), 3u);
    EXPECT_EQ(jpeg.sampling[0], std::make_pair(2, 1));
    EXPECT_EQ(jpeg.luminanceQuant.at(0), 8); // quality 75
    const fixtures::JpegMarkers thumb = fixtures::readJpegMarkers(stored("thumb", currentId()));
    EXPECT_EQ(thumb.frameMarkers, std::vector<int>{0xC0});
    EXPECT_EQ(thumb.sampling[0], std::make_pair(2, 1));

    db->ImageFormat = 1;
    StoreImageFile(*db, path(QStringLiteral("scan.png")));
    const fixtures::Jp2Layout jp2 = fixtures::readJp2Layout(stored("image", currentId()));
    EXPECT_TRUE(jp2.signature);
    EXPECT_TRUE(jp2.codestreamBox);
    EXPECT_EQ(jp2.progression, 0);
    EXPECT_EQ(jp2.layers, 1);

    db->ImageFormat = 2;
    StoreImageFile(*db, path(QStringLiteral("scan.png")));
    // Tag values are read from the stored TIFF's directory, keyed by tag number.
    const QMap<int, quint32> tags = fixtures::readTiffTags(stored("image", currentId()));
    EXPECT_EQ(tags.value(259), 5u);
    EXPECT_EQ(tags.value(317), 2u);

    // The quality setting reaches the stored image.
    db->ImageFormat = 0;
    db->SetImageQuality(50);
    StoreImageFile(*db, path(QStringLiteral("scan.png")));
    // Halving the quality from 75 to 50 doubles the first luminance table entry from 8 to 16.
    EXPECT_EQ(fixtures::readJpegMarkers(stored("image", currentId())).luminanceQuant.at(0), 16);
}

TEST_F(ImageStoreTest, SecondImageReplacesTheFirstInTheSameRow)
{
    const QString first = jpegFile(QStringLiteral("a.jpg"), QSize(800, 600));
    // The second file is portrait, so its thumbnail shape shows which of the two files was kept.
    const QString second = jpegFile(QStringLiteral("b.jpg"), QSize(600, 800));
    StoreImageFile(*db, first);
    StoreImageFile(*db, second);
    EXPECT_EQ(photoRows(), 1);
    EXPECT_EQ(stored("image", currentId()), fixtures::readFile(second));
    // 600 x 800 limited to 280 high gives 210 wide.
    EXPECT_EQ(decodeImage(stored("thumb", currentId())).size(), QSize(210, 280));

    // The other document gets its own row; the first keeps its image.
    const int firstId = currentId();
    // On the second document, storing the first file must add a row and leave the first document's
    // row alone.
    db->myDocs.next();
    StoreImageFile(*db, first);
    EXPECT_EQ(photoRows(), 2);
    // The first document still holds the second file, the one it was given last.
    EXPECT_EQ(stored("image", firstId), fixtures::readFile(second));
}

TEST_F(ImageStoreTest, RefusalsSaveNothing)
{
    const QString good = jpegFile(QStringLiteral("good.jpg"), QSize(300, 200));
    StoreImageFile(*db, good);
    // The reference image, compared after each refusal below.
    const QByteArray before = stored("image", currentId());

    fixtures::writeFile(path(QStringLiteral("empty.jpg")), QByteArray());
    fixtures::writeFile(path(QStringLiteral("empty.png")), QByteArray());
    fixtures::writeFile(path(QStringLiteral("text.jpg")), QByteArray("not an image at all"));
    fixtures::writeFile(path(QStringLiteral("text.tif")), QByteArray("not an image at all"));
    QByteArray broken = fixtures::readFile(good);
    // Thirty bytes keep the start of the JPEG and cut off the rest.
    broken.truncate(30);
    fixtures::writeFile(path(QStringLiteral("cut.jpeg")), broken);
    // Larger than the packet limit: refused before it is even read.
    QByteArray huge = fixtures::readFile(good);
    // Thirty-three MiB of zeros on top of the JPEG push the file past the limit; the message is
    // then checked for the size wording.
    huge.append(QByteArray(33 * 1024 * 1024, '\0'));
    fixtures::writeFile(path(QStringLiteral("huge.jpg")), huge);
    const QString names[] = {QStringLiteral("empty.jpg"), QStringLiteral("empty.png"), QStringLiteral("text.jpg"),
                             QStringLiteral("text.tif"),  QStringLiteral("cut.jpeg"),  QStringLiteral("huge.jpg"),
                             QStringLiteral("missing.jpg")};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        try {
            StoreImageFile(*db, path(name));
            ADD_FAILURE() << "stored";
        } catch (const Error &e) {
            // Every refusal carries a message for the user.
            EXPECT_FALSE(e.message().isEmpty());
            if (name == QLatin1String("huge.jpg")) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("слишком велико"))) << e.message().toStdString();
            }
        }
        EXPECT_EQ(stored("image", currentId()), before);
        // After a refusal myPhotos must not be left in Insert or Edit, so no half-filled row is
        // left pending.
        EXPECT_NE(db->myPhotos.state(), store::DatasetState::Insert);
        EXPECT_NE(db->myPhotos.state(), store::DatasetState::Edit);
    }
    EXPECT_EQ(photoRows(), 1);
}

TEST_F(ImageStoreTest, ReencodedImageAbovePacketLimitIsRefused)
{
    // Noise does not compress: 3400 x 3400 RGB stored as TIFF is over 33 MB.
    QImage noise(3400, 3400, QImage::Format_RGB888);
    // A fixed seed makes the same noise on every run. Each step is a linear congruential update,
    // and only its top eight bits are used per sample.
    quint32 seed = 7;
    for (int y = 0; y < noise.height(); ++y) {
        uchar *line = noise.scanLine(y);
        for (int i = 0; i < noise.width() * 3; ++i)
            line[i] = uchar((seed = seed * 1664525u + 1013904223u) >> 24);
    }
    // The BMP goes through the whole-image path.
    fixtures::writeFile(path(QStringLiteral("noise.bmp")), encodeBmp(noise));
    // A strip TIFF goes through the line-by-line path, which stops as soon as the limit passes.
    fixtures::writeFile(path(QStringLiteral("noise.tif")), encodeTiff(noise, CodecParams{}));
    // Setting 2 stores TIFF. Noise samples alone come to 3400 x 3400 x 3 = 34 680 000 bytes.
    db->ImageFormat = 2;
    for (const char *name : {"noise.bmp", "noise.tif"}) {
        try {
            StoreImageFile(*db, path(QLatin1String(name)));
            ADD_FAILURE() << name << " stored";
        } catch (const Error &e) {
            // Both paths refuse with a message naming the limit.
            EXPECT_TRUE(e.message().contains(QStringLiteral("32 МБ"))) << e.message().toStdString();
        }
    }
    // Nothing was stored before, so the table stays empty.
    EXPECT_EQ(photoRows(), 0);
}

TEST_F(ImageStoreTest, DocumentWithoutIdIsRefused)
{
    // append() puts myDocs on a new, unsaved row that has no id yet.
    db->myDocs.append();
    EXPECT_THROW(StoreImageFile(*db, jpegFile(QStringLiteral("x.jpg"), QSize(20, 20))), Error);
    db->myDocs.cancel();
    db->myDocs.close();
    // With myDocs closed there is no current document at all; x.jpg was already written by the
    // first call, so only the absent document can cause this refusal.
    EXPECT_THROW(StoreImageFile(*db, path(QStringLiteral("x.jpg"))), Error);
    EXPECT_EQ(photoRows(), 0);
}

TEST_F(ImageStoreTest, FailedPostCancelsThePendingRow)
{
    // The trigger makes every insert into photos fail on the server, so the failure comes at the
    // post, after the row has been filled.
    db->MyServer.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON photos FOR EACH ROW "
                                        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
    EXPECT_THROW(StoreImageFile(*db, jpegFile(QStringLiteral("x.jpg"), QSize(20, 20))), Error);
    // Back in Browse and empty: the pending insert was cancelled, not left open.
    EXPECT_EQ(db->myPhotos.state(), store::DatasetState::Browse);
    EXPECT_TRUE(db->myPhotos.isEmpty());
    EXPECT_EQ(photoRows(), 0);
}

TEST_F(ImageStoreTest, ScannedImagesUseTheScannerThumbnailWidth)
{
    for (quint8 format : {0, 1, 2}) {
        db->ImageFormat = format;
        // The third argument asks for a grey picture for setting 1, so a grey scan also goes into
        // JPEG 2000; storageFormat maps each setting to its expected file format.
        StoreScannedImage(*db, fixtures::testImage(1600, 1200, format == 1));
        EXPECT_EQ(detectFormat(stored("image", currentId())), storageFormat(format));
        // 1600 x 1200 reduced to the scanner width of 280 gives 210 high.
        EXPECT_EQ(decodeImage(stored("thumb", currentId())).size(), QSize(280, 210));
    }
    EXPECT_EQ(photoRows(), 1);
    // A null picture is refused.
    EXPECT_THROW(StoreScannedImage(*db, QImage()), Error);
}

TEST_F(ImageStoreTest, ThumbnailForTheCurrentDocument)
{
    // With no photos row for the document there is no thumbnail.
    EXPECT_TRUE(GetThumbnail(*db).isNull()); // no photos row
    StoreImageFile(*db, jpegFile(QStringLiteral("x.jpg"), QSize(1330, 1000)));
    // The store leaves MyThumbs alone; the caller re-reads it.
    db->MyThumbs.refresh();
    const QImage thumb = GetThumbnail(*db);
    // 1330 x 1000 at 280 high gives 1330 / 1000 x 280 = 372.4, read back as 372.
    EXPECT_EQ(thumb.size(), QSize(372, 280));
    db->myDocs.next();
    // The second document has no photo.
    EXPECT_TRUE(GetThumbnail(*db).isNull());
}

TEST_F(ImageStoreTest, SaveImageToFileByExtension)
{
    fixtures::writeFile(path(QStringLiteral("src.png")), encodePng(fixtures::testImage(120, 80)));
    // Stored as TIFF, so the PNG export can be compared exactly with the source.
    db->ImageFormat = 2;
    StoreImageFile(*db, path(QStringLiteral("src.png")));
    // Extensions are matched whatever their case, as out.JPEG and out.TIFF show.
    const std::pair<const char *, ImageFileFormat> table[] = {
        {"out.jpg", ImageFileFormat::Jpeg}, {"out.JPEG", ImageFileFormat::Jpeg}, {"out.png", ImageFileFormat::Png},
        {"out.tif", ImageFileFormat::Tiff}, {"out.TIFF", ImageFileFormat::Tiff}, {"out.bmp", ImageFileFormat::Bmp},
        {"out.jp2", ImageFileFormat::Jp2}};
    for (const auto &[name, format] : table) {
        EXPECT_TRUE(SaveImageToFile(*db, path(QLatin1String(name))));
        const QByteArray bytes = fixtures::readFile(path(QLatin1String(name)));
        EXPECT_EQ(detectFormat(bytes), format) << name;
        EXPECT_EQ(decodeImage(bytes).size(), QSize(120, 80)) << name;
    }
    // Lossless formats give back the stored picture exactly.
    EXPECT_EQ(decodeImage(fixtures::readFile(path(QStringLiteral("out.png")))), fixtures::testImage(120, 80));
    // The exported JPEG uses the same sampling as the stored JPEG in the parameters test.
    EXPECT_EQ(fixtures::readJpegMarkers(fixtures::readFile(path(QStringLiteral("out.jpg")))).sampling.at(0),
              std::make_pair(2, 1));
}

TEST_F(ImageStoreTest, SaveImageToFileRefusals)
{
    // keep.gif has content, so a refused export can be seen not to overwrite it.
    fixtures::writeFile(path(QStringLiteral("keep.gif")), QByteArray("previous"));
    // The fixture has no photos row yet, so there is nothing to export, and no file is created.
    EXPECT_THROW(SaveImageToFile(*db, path(QStringLiteral("out.jpg"))), Error); // no photos row
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.jpg"))));
    StoreImageFile(*db, jpegFile(QStringLiteral("x.jpg"), QSize(20, 20)));
    // Closing myPhotos prepares the last call, which must open the dataset itself.
    db->myPhotos.close();
    // .gif is not an export format, so the call is refused before the existing file is touched.
    EXPECT_THROW(SaveImageToFile(*db, path(QStringLiteral("keep.gif"))), Error);
    EXPECT_EQ(fixtures::readFile(path(QStringLiteral("keep.gif"))), QByteArray("previous"));
    // A folder that does not exist gives an Error rather than a false return.
    EXPECT_THROW(SaveImageToFile(*db, path(QStringLiteral("no/such/folder/out.jpg"))), Error);
    EXPECT_TRUE(SaveImageToFile(*db, path(QStringLiteral("out.jpg")))); // opens myPhotos itself
}

TEST(ImageDialogs, FiltersInQtForm)
{
    // The pipe-separated pairs of description and patterns become "description (patterns)" entries
    // joined by ";;".
    EXPECT_EQ(qtFileFilter(photoFilterText()),
              QStringLiteral("Все поддерживаемые виды файлов (*.jpg *.jpeg *.tif *.tiff *.bmp *.jp2 *.j2c *.png);;"
                             "Изображения JPEG (*.jpg *.jpeg);;Изображения TIFF (*.tiff *.tif);;"
                             "Изображения BMP (*.bmp);;Изображения JPEG-2000 (*.jp2 *.j2c *.j2k);;"
                             "Изображения PNG (*.png)"));
    EXPECT_EQ(qtFileFilter(saveFilterText()),
              QStringLiteral("JPEG (*.jpg);;PNG (*.png);;TIFF (*.tif);;BMP (*.bmp);;JPEG 2000 (*.jp2)"));
    // A "*.*" pattern becomes "*".
    EXPECT_EQ(qtFileFilter(QStringLiteral("Файлы подборок|*.txt|Все файлы|*.*")),
              QStringLiteral("Файлы подборок (*.txt);;Все файлы (*)"));
    EXPECT_EQ(saveDefaultSuffix(), QStringLiteral("jpg"));
}

TEST(ImageDialogs, SaveNames)
{
    EXPECT_EQ(imageFileBaseName(QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("45"), QStringLiteral("2")),
              QStringLiteral("Ф.12.Оп.3.Д.45.Л.2"));
    // Slashes in shelf marks become underscores, so the name stays a single path component.
    EXPECT_EQ(imageFileBaseName(QStringLiteral("Р-1/2"), QStringLiteral("1"), QStringLiteral("7/а"), QStringLiteral("3")),
              QStringLiteral("Ф.Р-1_2.Оп.1.Д.7_а.Л.3"));
    // Long shelf marks: the name stays within one file name's 255 bytes, with room for ".jpeg".
    const QString longName = imageFileBaseName(QString(50, QChar(0x0424)), QString(50, QChar(0x041E)),
                                               QString(50, QChar(0x0414)), QStringLiteral("1234567890"));
    // Each of these letters takes two bytes in UTF-8, so three fields of fifty come to 300 bytes,
    // well over 255, and the name must be cut to fit.
    EXPECT_LE(QFile::encodeName(longName + QStringLiteral(".jpeg")).size(), 255);
    // The cut keeps the start of the first field.
    EXPECT_TRUE(longName.startsWith(QStringLiteral("Ф.ФФФ")));
    EXPECT_EQ(fitFileName(QStringLiteral("ab") + QChar(0x044F), 3), QStringLiteral("ab")); // "я" takes two bytes
    // The emoji is a surrogate pair of four UTF-8 bytes: "ab" plus four bytes makes six, over the
    // limit of five, so the whole pair goes, and the "c" after it too.
    EXPECT_EQ(fitFileName(QStringLiteral("ab\U0001F600c"), 5), QStringLiteral("ab")); // no half of a pair
    // The default name ends in ".2": not an image extension, so the filter's extension follows.
    EXPECT_EQ(withImageExtension(QStringLiteral("/tmp/Ф.12.Оп.3.Д.45.Л.2"), QStringLiteral("PNG (*.png)")),
              QStringLiteral("/tmp/Ф.12.Оп.3.Д.45.Л.2.png"));
    // An image extension already present is kept whatever its case, and the filter is ignored.
    EXPECT_EQ(withImageExtension(QStringLiteral("/tmp/a.TIF"), QStringLiteral("PNG (*.png)")), QStringLiteral("/tmp/a.TIF"));
    // With no filter the extension is jpg, the same as saveDefaultSuffix.
    EXPECT_EQ(withImageExtension(QStringLiteral("/tmp/a"), QString()), QStringLiteral("/tmp/a.jpg"));
}

TEST(ImageSettings, QualityDrivesTheJpeg2000Rate)
{
    auto db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("q")));
    // With no quality row in a fresh database the default of 75 applies.
    EXPECT_EQ(db->ImageQuality, 75); // no quality row
    EXPECT_EQ(db->codec.jp2Rate, 0.15);
    // The pairs lie on one line: each quality step adds 0.004 to the rate, so 50, 75 and 100 give
    // 0.05, 0.15 and 0.25.
    for (auto [quality, rate] : {std::pair{50, 0.05}, {100, 0.25}, {75, 0.15}}) {
        db->SetImageQuality(quint8(quality));
        EXPECT_EQ(db->codec.jpegQuality, quality);
        EXPECT_EQ(db->codec.jp2Rate, rate) << quality;
        // The ratio is the reciprocal of the rate; for example, 0.15 gives about 6.67.
        EXPECT_DOUBLE_EQ(db->codec.jp2CompressionRatio(), 1.0 / rate);
    }
    // A stored 300 is out of range and loads back as 50, not clamped to 100.
    db->SaveSetting(QStringLiteral("quality"), QStringLiteral("300"));
    db->LoadSettings();
    EXPECT_EQ(db->ImageQuality, 50);
    EXPECT_EQ(db->codec.jpegQuality, 50);
    EXPECT_EQ(db->codec.jp2Rate, 0.05);
}

TEST(ImageDialogs, QtFileDialogModelListsUpperCaseNames)
{
    QTemporaryDir dir;
    // Upper-case and lower-case image names, and one file that is not an image.
    for (const char *name : {"IMG_0001.JPG", "scan.TIFF", "notes.txt", "plain.jpeg"})
        fixtures::writeFile(dir.filePath(QLatin1String(name)), QByteArray("x"));
    // The first entry of the open dialog's filter, as Qt's own file dialog applies it.
    const QString filter = qtFileFilter(photoFilterText()).section(QStringLiteral(";;"), 0, 0);
    // The text after "(" with the closing ")" chopped off leaves the patterns separated by spaces,
    // such as "*.jpg *.jpeg".
    const QStringList patterns = filter.section(QLatin1Char('('), 1).chopped(1).split(QLatin1Char(' '));
    QFileSystemModel model;
    // False hides the files that do not match instead of showing them disabled, so rowCount counts
    // only the matches.
    model.setNameFilterDisables(false);
    model.setNameFilters(patterns);
    // The spy is set up before setRootPath because the model lists the folder asynchronously; the
    // wait allows up to five seconds.
    QSignalSpy loaded(&model, &QFileSystemModel::directoryLoaded);
    const QModelIndex root = model.setRootPath(dir.path());
    ASSERT_TRUE(loaded.wait(5000));
    QStringList listed;
    for (int i = 0; i < model.rowCount(root); ++i)
        listed << model.fileName(model.index(i, 0, root));
    listed.sort();
    // notes.txt is left out, while IMG_0001.JPG and scan.TIFF match the lower-case patterns.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("IMG_0001.JPG"), QStringLiteral("plain.jpeg"), QStringLiteral("scan.TIFF")}));
}
