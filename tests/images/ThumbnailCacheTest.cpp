// The mosaic's pictures: a stored thumbnail decoded upright and reduced to the cell's box, and the
// decoded pictures kept within their budget, the least recently used going first.
#include "images/ImageCodec.h"
#include "images/ThumbnailLoader.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

QByteArray jpegOf(QSize size, const QColor &colour)
{
    QImage picture(size, QImage::Format_RGB888);
    picture.fill(colour);
    CodecParams params;
    params.applyQuality(80);
    return images::encodeJpeg(picture, params);
}

TEST(CellPicture, ReducedToTheBoxNeverEnlarged)
{
    const struct
    {
        QSize stored, box, expected;
    } cases[] = {
        {{360, 270}, {128, 96}, {128, 96}},  // landscape: fills the box
        {{210, 280}, {128, 96}, {72, 96}},   // upright: the box's height
        {{60, 40}, {128, 96}, {60, 40}},     // smaller than the box: as stored
    };
    for (const auto &c : cases) {
        const QImage picture = images::cellPicture(jpegOf(c.stored, QColor(200, 40, 40)), c.box);
        // Within a point: the decoder's reduced scale rounds its sides.
        EXPECT_NEAR(picture.width(), c.expected.width(), 1) << c.stored.width() << "x" << c.stored.height();
        EXPECT_NEAR(picture.height(), c.expected.height(), 1) << c.stored.width() << "x" << c.stored.height();
        EXPECT_LE(picture.width(), c.box.width());
        EXPECT_LE(picture.height(), c.box.height());
        EXPECT_NEAR(qRed(picture.pixel(picture.width() / 2, picture.height() / 2)), 200, 12);
    }
    EXPECT_THROW(images::cellPicture(QByteArray("not a picture"), {128, 96}), std::exception);
}

TEST(ThumbnailCache, KeepsWithinItsBudgetTheMostRecentlyUsed)
{
    constexpr qint64 kBudget = qint64(4) << 20;
    images::ThumbnailCache cache(kBudget);
    const QImage picture(200, 150, QImage::Format_RGB32); // 120 000 bytes
    for (qint64 id = 1; id <= 200; ++id) {
        cache.insert(id, {picture, quint64(id), 1});
        if (id > 1)
            ASSERT_NE(cache.find(1), nullptr) << id; // used at every step: never the one to go
        EXPECT_LE(cache.totalBytes(), kBudget);
    }
    EXPECT_EQ(cache.find(2), nullptr); // the oldest unused went first
    EXPECT_NE(cache.find(200), nullptr);
    EXPECT_GE(cache.count(), 30);

    EXPECT_TRUE(cache.isFresh(200, 1));
    cache.markStale(200);
    EXPECT_FALSE(cache.isFresh(200, 1));
    EXPECT_NE(cache.find(200), nullptr); // still shown until its new picture comes
    EXPECT_FALSE(cache.isFresh(200, 2));
}

TEST(ThumbnailKey, TellsReplacedBytesApart)
{
    EXPECT_EQ(images::thumbnailKey({}), 0u);
    const QByteArray a = jpegOf({40, 30}, Qt::red), b = jpegOf({40, 30}, Qt::blue);
    EXPECT_EQ(images::thumbnailKey(a), images::thumbnailKey(QByteArray(a)));
    EXPECT_NE(images::thumbnailKey(a), images::thumbnailKey(b));
    EXPECT_NE(images::thumbnailKey(a), 0u);
}

} // namespace
