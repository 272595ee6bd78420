/*
 * Tests the pure rules behind scanning: which resolution each quality item gives, how the preview
 * rotation steps through quarter turns, how a selection drawn on a turned preview maps back to the
 * scanner's own orientation, how preview pixels become millimetres, and how a picture is rotated.
 */
#include "intake/ScanRules.h"

#include <gtest/gtest.h>

using namespace scanning;

TEST(ScanRules, QualityItemsGiveTheirResolutions)
{
    // Items 0 to 4 double from 150 dpi up to 2400.
    const int expected[] = {150, 300, 600, 1200, 2400};
    for (int item = 0; item < 5; ++item)
        EXPECT_EQ(scanDpiForItem(item), expected[item]) << item;
}

TEST(ScanRules, RotationWalksThroughTheQuarterTurnsAndBack)
{
    int ccw = 0, cw = 0;
    // Counter-clockwise goes 0, 90, 180, -90, 0, and clockwise mirrors it as 0, -90, -180, 90, 0.
    const int ccwSteps[] = {90, 180, -90, 0};
    const int cwSteps[] = {-90, -180, 90, 0};
    for (int i = 0; i < 4; ++i) {
        ccw = rotatedCounterClockwise(ccw);
        cw = rotatedClockwise(cw);
        EXPECT_EQ(ccw, ccwSteps[i]) << i;
        EXPECT_EQ(cw, cwSteps[i]) << i;
    }
}

TEST(ScanRules, AreaDrawnOnATurnedPreviewMapsToTheScannersOrientation)
{
    // The selection from (10, 20) to (110, 220) on a preview shown 600 wide and 800 high.
    const QRect selection(10, 20, 100, 200);
    const QSize shown(600, 800);
    struct Case
    {
        int rotation;
        ScanArea area;
    } cases[] = {
        {0, {10, 110, 20, 220}},
        {90, {580, 780, 10, 110}},
        {-90, {20, 220, 490, 590}},
        {180, {490, 590, 580, 780}},
        {-180, {490, 590, 580, 780}},
    };
    for (const Case &c : cases) {
        const ScanArea a = areaInScannerOrientation(selection, shown, c.rotation);
        EXPECT_EQ(a, c.area) << c.rotation << ": " << a.left << " " << a.right << " " << a.top << " " << a.bottom;
    }
}

TEST(ScanRules, PreviewPixelsBecomeMillimetresAtThePreviewsResolution)
{
    // 10 preview pixels at 75 dpi are 0.1333 inches.
    const QRectF mm = areaInMillimetres({10, 110, 20, 220}, 75);
    EXPECT_NEAR(mm.left() / 25.4, 0.1333, 1e-4);
    EXPECT_NEAR(mm.top() / 25.4, 0.2667, 1e-4);
    EXPECT_NEAR(mm.right() / 25.4, 1.4667, 1e-4);
    EXPECT_NEAR(mm.bottom() / 25.4, 2.9333, 1e-4);
    // A device that made the preview at 50 dpi, with its glass starting 5 mm in.
    const QRectF other = areaInMillimetres({50, 100, 0, 50}, 50, QPointF(5, 5));
    EXPECT_NEAR(other.left(), 5 + 25.4, 1e-9);
    EXPECT_NEAR(other.width(), 25.4, 1e-9);
}

TEST(ScanRules, CounterClockwiseTurnMovesTheLeftEdgeToTheBottom)
{
    // A red pixel sits left of a blue one. A counter-clockwise turn puts blue on top of red,
    // clockwise puts red on top, and a half turn puts blue first.
    QImage picture(2, 1, QImage::Format_RGB888);
    picture.setPixelColor(0, 0, Qt::red);
    picture.setPixelColor(1, 0, Qt::blue);
    const QImage ccw = rotatePicture(picture, 90);
    ASSERT_EQ(ccw.size(), QSize(1, 2));
    EXPECT_EQ(ccw.pixelColor(0, 1), QColor(Qt::red));
    EXPECT_EQ(ccw.pixelColor(0, 0), QColor(Qt::blue));
    const QImage cw = rotatePicture(picture, -90);
    EXPECT_EQ(cw.pixelColor(0, 0), QColor(Qt::red));
    const QImage half = rotatePicture(picture, 180);
    EXPECT_EQ(half.pixelColor(0, 0), QColor(Qt::blue));
}
