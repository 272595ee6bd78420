#include "intake/ScanCleanup.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

int greyAt(const QImage &image, int x, int y) { return qGray(image.pixel(x, y)); }

// A grey page with dust: single black and white specks.
QImage dustyPage(QImage::Format format)
{
    QImage page(60, 40, format);
    page.fill(QColor(128, 128, 128));
    for (const QPoint speck : {QPoint(5, 5), QPoint(30, 20), QPoint(59, 39), QPoint(0, 0)})
        page.setPixelColor(speck, (speck.x() % 2) ? Qt::black : Qt::white);
    return page;
}

} // namespace

TEST(ScanCleanup, SpecksGoAndAFlatPageStaysFlatInColourAndGrey)
{
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_Grayscale8, QImage::Format_RGB888}) {
        SCOPED_TRACE(int(format));
        const QImage clean = images::cleanScan(dustyPage(format));
        ASSERT_EQ(clean.size(), QSize(60, 40));
        EXPECT_EQ(clean.format(), format == QImage::Format_Grayscale8 ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
        for (int y = 0; y < clean.height(); ++y)
            for (int x = 0; x < clean.width(); ++x)
                ASSERT_EQ(clean.pixelColor(x, y), QColor(128, 128, 128)) << x << "," << y;
    }
}

TEST(ScanCleanup, ASoftEdgeComesBackSteeperAndKeepsItsPlace)
{
    // Dark left half, light right half, with a two-pixel ramp between them as a scanner gives it.
    QImage page(40, 10, QImage::Format_Grayscale8);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            page.scanLine(y)[x] = uchar(x < 19 ? 60 : x == 19 ? 110 : x == 20 ? 150 : 200);
    const QImage clean = images::cleanScan(page);
    // The feet of the ramp move apart; far from the edge nothing changes.
    EXPECT_LT(greyAt(clean, 18, 5), 60);
    EXPECT_GT(greyAt(clean, 21, 5), 200);
    EXPECT_EQ(greyAt(clean, 5, 5), 60);
    EXPECT_EQ(greyAt(clean, 35, 5), 200);
}
