// The viewer's rules without its window: the zoom walk, the texts, the row walk, the effect
// choice, the frames of every transition, upright decoding and the decode-ahead store.
#include "ExifFixture.h"
#include "viewer/DecodeAhead.h"
#include "images/ImageCodec.h"
#include "images/Orientation.h"
#include "viewer/ViewerRules.h"
#include "store/Error.h"

#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <atomic>

using namespace viewer;

// The zoom table is walked from the 100% step in each direction. Each step is taken only after its
// guard allows it, and at the table's end the guard refuses and stepping returns the same step, so
// the walk stops there instead of wrapping.
TEST(ViewerRules, ZoomWalksTheTableBothWaysAndStopsAtTheEnds)
{
    struct Walk
    {
        int (*step)(int);
        bool (*can)(int);
        std::vector<int> percents;
    };
    // Zooming in expects three steps (150, 200, 400) and zooming out five (75, 66, 50, 25, 10)
    // before each end of the table.
    const Walk walks[] = {{zoomedIn, canZoomIn, {150, 200, 400}}, {zoomedOut, canZoomOut, {75, 66, 50, 25, 10}}};
    for (const Walk &walk : walks) {
        int step = kDefaultZoomStep;
        ASSERT_EQ(zoomPercent(step), 100);
        for (int percent : walk.percents) {
            ASSERT_TRUE(walk.can(step));
            step = walk.step(step);
            EXPECT_EQ(zoomPercent(step), percent);
        }
        EXPECT_FALSE(walk.can(step));
        EXPECT_EQ(walk.step(step), step) << "the end of the table holds";
    }
}

TEST(ViewerRules, Texts)
{
    // The percent uses the locale's decimal separator with one decimal: Russian gives 100,0 and
    // English rounds 66.66 to 66.7.
    EXPECT_EQ(zoomText(100, QLocale(QLocale::Russian)), QStringLiteral("Масштаб: 100,0%"));
    EXPECT_EQ(zoomText(66.66, QLocale(QLocale::English)), QStringLiteral("Масштаб: 66.7%"));
    EXPECT_EQ(zoomText(1234.5, QLocale(QLocale::German)), QStringLiteral("Масштаб: 1234,5%")) << "no group separator";
    EXPECT_EQ(windowCaption(QStringLiteral("Мост"), false), QStringLiteral("Просмотр: Мост"));
    EXPECT_EQ(windowCaption(QStringLiteral("Мост"), true), QStringLiteral("Просмотр: Мост (в подборке)"));
    EXPECT_EQ(shelfMarkText("12", "3", "45", "7"), QStringLiteral("Ф.12, Оп.3, Д.45, Л.7"));
    EXPECT_EQ(captionDateText(QStringLiteral("Мост"), QStringLiteral("1905 г.")), QStringLiteral("Мост, 1905 г."));
    // The two parts are joined by an underscore and the slash in the caption becomes an underscore
    // too, so "1905/1906" reads "1905_1906".
    EXPECT_EQ(savePresetName(QStringLiteral("Ф.1, Оп.2, Д.3, Л.4"), QStringLiteral("Вид 1905/1906, 1905 г.")),
              QStringLiteral("Ф.1, Оп.2, Д.3, Л.4_Вид 1905_1906, 1905 г."));
    // A caption of 300 Cyrillic letters must be shortened so that the name plus ".jpeg", in the
    // file system's encoding, stays within 255 bytes.
    const QString longName = savePresetName(QStringLiteral("Ф.1"), QString(300, QChar(0x0416)));
    EXPECT_LE(QFile::encodeName(longName + QStringLiteral(".jpeg")).size(), 255);
    // A 1000-pixel width gives a 700-pixel panel, and a 200-pixel width hides the panel (width 0).
    EXPECT_EQ(captionPanelWidth(1000), 700);
    EXPECT_EQ(captionPanelWidth(200), 0);
}

TEST(ViewerRules, RowsWrapAround)
{
    const struct
    {
        int row, count, next, prior;
    } cases[] = {{0, 3, 1, 2}, {2, 3, 0, 1}, {1, 3, 2, 0}, {0, 1, 0, 0}, {-1, 0, -1, -1}};
    for (const auto &c : cases) {
        EXPECT_EQ(nextRow(c.row, c.count), c.next) << c.row << " of " << c.count;
        EXPECT_EQ(priorRow(c.row, c.count), c.prior) << c.row << " of " << c.count;
    }
    EXPECT_EQ(rowAfterRemoval(1, 2), 1); // the row that followed now stands there
    EXPECT_EQ(rowAfterRemoval(2, 2), 0); // the last one removed: back to the first
    // Nothing left: no current row.
    EXPECT_EQ(rowAfterRemoval(0, 0), -1);
}

TEST(ViewerRules, EffectChoice)
{
    int draws = 0;
    const auto random = [&draws](int n) {
        EXPECT_EQ(n, 25);
        return (7 * ++draws) % n;
    };
    const struct
    {
        int configured;
        int effect; // -1: drawn
    } cases[] = {{0, 0}, {1, 1}, {24, 24}, {25, 0}, {-3, 0}, {26, -1}, {30, -1}, {1000, -1}};
    for (const auto &c : cases) {
        const int before = draws;
        const int effect = effectFor(c.configured, random);
        if (c.effect < 0) {
            EXPECT_EQ(draws, before + 1) << c.configured;
            EXPECT_EQ(effect, (7 * draws) % 25);
        } else {
            EXPECT_EQ(draws, before) << c.configured << " draws nothing";
            EXPECT_EQ(effect, c.effect) << c.configured;
        }
    }
}

namespace {
// How much of the new picture a frame shows: its opacity times the share of the area where it
// is both inside its clip and in place.
double shownShare(const TransitionFrame &f, QSize size)
{
    // The shown part is the clip, cut to the frame's rectangle and to the picture moved by
    // toOffset.
    const QRegion placed = f.toClip.intersected(QRect(QPoint(0, 0), size)).intersected(QRect(f.toOffset, size));
    qint64 area = 0;
    // QRegion's rectangles do not overlap, so adding their areas gives the region's area.
    for (const QRect &r : placed)
        area += qint64(r.width()) * r.height();
    // For example, opacity 0.5 over half the area gives 0.25.
    return f.toOpacity * double(area) / (qint64(size.width()) * size.height());
}
} // namespace

TEST(ViewerRules, EveryEffectGoesFromTheOldPictureToTheNew)
{
    const QSize size(641, 479);
    // For each effect, the frame at 0.0 shows none of the new picture, the frame at 0.6 shows part
    // of it and the frame at 1.0 shows all of it, back in place.
    for (int effect = 1; effect <= kLastEffect; ++effect) {
        SCOPED_TRACE(effectName(effect).toStdString());
        EXPECT_FALSE(effectName(effect).isEmpty());
        EXPECT_DOUBLE_EQ(shownShare(transitionFrame(effect, 0.0, size), size), 0.0);
        const double middle = shownShare(transitionFrame(effect, 0.6, size), size);
        EXPECT_GT(middle, 0.0);
        EXPECT_LT(middle, 1.0);
        const TransitionFrame end = transitionFrame(effect, 1.0, size);
        EXPECT_DOUBLE_EQ(shownShare(end, size), 1.0);
        EXPECT_EQ(end.toOffset, QPoint());
    }
    EXPECT_DOUBLE_EQ(shownShare(transitionFrame(0, 0.0, size), size), 1.0) << "no effect: the new picture at once";
}

namespace {

// 40 x 20, red in the top-left 10 x 10 corner, grey elsewhere.
QImage markedImage()
{
    QImage image(40, 20, QImage::Format_RGB888);
    image.fill(QColor(128, 128, 128));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            image.setPixelColor(x, y, Qt::red);
    return image;
}

// The loose thresholds allow for JPEG compression shifting colours, while the grey (128) fails
// both tests.
bool redAt(const QImage &image, int x, int y) { return image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).green() < 80; }

} // namespace

TEST(ViewerRules, PicturesStandUprightByTheirExifOrientation)
{
    CodecParams params;
    params.applyQuality(95);
    // Without an orientation tag the picture reads as orientation 1.
    const QByteArray plain = images::encodeJpeg(markedImage(), params);
    EXPECT_EQ(images::jpegOrientation(plain), 1);
    // Where the red corner of the stored picture stands once the orientation is applied.
    const struct
    {
        int orientation;
        QSize size;
        QPoint corner; // a point inside the red square, in the upright picture
    } cases[] = {{1, {40, 20}, {3, 3}},  {2, {40, 20}, {36, 3}}, {3, {40, 20}, {36, 16}}, {4, {40, 20}, {3, 16}},
                 {5, {20, 40}, {3, 3}},  {6, {20, 40}, {16, 3}}, {7, {20, 40}, {16, 36}}, {8, {20, 40}, {3, 36}}};
    for (const auto &c : cases) {
        const QByteArray tagged = fixtures::withOrientation(plain, c.orientation);
        EXPECT_EQ(images::jpegOrientation(tagged), c.orientation);
        const QImage shown = decodeForViewing(tagged);
        EXPECT_EQ(shown.size(), c.size) << c.orientation;
        EXPECT_TRUE(redAt(shown, c.corner.x(), c.corner.y())) << "orientation " << c.orientation;
        // Whatever the orientation, the decoded picture comes out as RGB888.
        EXPECT_EQ(shown.format(), QImage::Format_RGB888);
    }
    EXPECT_TRUE(decodeForViewing(QByteArray()).isNull()) << "no image: a blank view";
    // A cut EXIF segment is no orientation, not a crash.
    EXPECT_EQ(images::jpegOrientation(fixtures::withOrientation(plain, 6).left(30)), 1);
}

TEST(DecodeAhead, ServesPicturesDecodedAheadOnlyForTheSameBytes)
{
    // The counter is atomic because decoding may run outside the test's thread.
    std::atomic<int> decodes = 0;
    DecodeAhead ahead([&decodes](const QByteArray &bytes) {
        ++decodes;
        return decodeForViewing(bytes);
    });
    CodecParams params;
    params.applyQuality(90);
    QImage red(30, 20, QImage::Format_RGB888), blue(30, 20, QImage::Format_RGB888);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    const QByteArray redBytes = images::encodeJpeg(red, params), blueBytes = images::encodeJpeg(blue, params);

    ahead.prepare(7, redBytes);
    // The same key with the same bytes starts no second decode, so the count stays 1.
    ahead.prepare(7, redBytes); // already there
    // The test waits for every pending decode first, so isReady does not race the worker.
    ahead.waitAll();
    EXPECT_TRUE(ahead.isReady(7));
    EXPECT_EQ(decodes, 1);
    bool wasAhead = false;
    // The same bytes are served from the store: wasAhead is set and the decoder is not called
    // again.
    EXPECT_GT(ahead.take(7, redBytes, &wasAhead).pixelColor(5, 5).red(), 200);
    EXPECT_TRUE(wasAhead);
    EXPECT_EQ(decodes, 1);
    // The picture was replaced after it was decoded ahead: the new bytes are decoded.
    EXPECT_GT(ahead.take(7, blueBytes, &wasAhead).pixelColor(5, 5).blue(), 200);
    EXPECT_FALSE(wasAhead);

    // Undecodable bytes make the decoder throw inside the worker.
    ahead.prepare(8, QByteArray("not a picture"));
    EXPECT_THROW(ahead.take(8, QByteArray("not a picture")), Error) << "a worker's failure reaches the caller";
    // There is no wait here, so whether key 9 is kept must not depend on its decode having
    // finished.
    ahead.prepare(9, blueBytes);
    // Every key not listed is dropped, both the undecodable 8 and 7.
    ahead.keepOnly({9});
    EXPECT_FALSE(ahead.contains(7));
    EXPECT_FALSE(ahead.contains(8));
    EXPECT_TRUE(ahead.contains(9));
}
