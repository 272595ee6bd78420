#include "card/PrintLayout.h"
#include "card/PublicationColumns.h"
#include "card/forms/BitmapPrint.h"
#include "store/Error.h"

#include "PdfReader.h"

#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A4 portrait at 300 dpi with the whole sheet printable: 2480 x 3508 device pixels.
const card::PrintableArea kA4{2480, 3508, 300, 300};

struct LayoutCase
{
    const char *name;
    QSize bitmap;
    card::PrintableArea page;
    card::PrintOptions options;
    QRect expected;
};

int pdfPageCount(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QString text = QString::fromLatin1(file.readAll());
    static const QRegularExpression page(QStringLiteral(R"(/Type\s*/Page(?!s))"));
    return int(text.count(page));
}

QImage filledImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image;
}

void pdfPrinter(QPrinter &printer, const QString &path)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
}

} // namespace

TEST(PrintLayout, PlacesTheBitmapAsTheRuleSays)
{
    const LayoutCase cases[] = {
        // Landscape on a portrait page: full printable width, centred vertically.
        {"landscape on portrait A4", {3000, 2000}, kA4, {true, false, true, 300},
         QRect(0, (3508 - 1653) / 2, 2480, 1653)},
        // A small image is enlarged to the width and centred.
        {"100x100 enlarged", {100, 100}, kA4, {true, false, true, 300}, QRect(0, (3508 - 2480) / 2, 2480, 2480)},
        // No fitting, no centring: nominal size in the top left corner.
        {"no fit, no centre", {600, 300}, kA4, {false, false, false, 300}, QRect(0, 0, 600, 300)},
        // A printer at 600 dpi prints a 300-dpi bitmap pixel as two device pixels.
        {"no fit at 600 dpi", {600, 300}, {4960, 7016, 600, 600}, {false, false, false, 300}, QRect(0, 0, 1200, 600)},
        // NoEnlarge keeps a small image at its nominal size, centred...
        {"no enlarge, small", {300, 150}, kA4, {true, true, true, 300}, QRect(1090, 1679, 300, 150)},
        // ...but still reduces a large one.
        {"no enlarge, large", {4960, 1000}, kA4, {true, true, false, 300}, QRect(0, 0, 2480, 500)},
        // Different resolutions across and down.
        {"anisotropic printer", {100, 100}, {1000, 2000, 100, 200}, {false, false, false, 100}, QRect(0, 0, 100, 200)},
        // A bitmap larger than the page without fitting runs off it, centred on it.
        {"no fit, centred overflow", {3000, 100}, kA4, {false, false, true, 300}, QRect(-260, 1704, 3000, 100)},
    };
    for (const LayoutCase &c : cases)
        EXPECT_EQ(card::printTarget(c.bitmap, c.page, c.options), c.expected) << c.name;
}

TEST(PrintLayout, RefusesAnEmptyBitmap)
{
    for (QSize size : {QSize(0, 0), QSize(10, 0), QSize(0, 10)}) {
        try {
            card::printTarget(size, kA4, {});
            ADD_FAILURE() << "accepted " << size.width() << "x" << size.height();
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), QStringLiteral("BitmapPrint: bitmap is empty."));
        }
    }
    EXPECT_EQ(card::effectiveCopies(0), 1);
    EXPECT_EQ(card::effectiveCopies(3), 3);
}

TEST(BitmapPrint, PrintsOnePagePerCopyToAPdfFile)
{
    QTemporaryDir dir;
    struct
    {
        quint16 copies;
        int pages;
    } cases[] = {{0, 1}, {1, 1}, {3, 3}};
    for (const auto &c : cases) {
        const QString path = dir.filePath(QStringLiteral("copies%1.pdf").arg(c.copies));
        QPrinter printer(QPrinter::HighResolution);
        pdfPrinter(printer, path);
        EXPECT_TRUE(BitmapPrint(printer, filledImage(3000, 2000), c.copies, true, false, true, 300,
                                QStringLiteral("Ф.Р-1. Оп.1. Д.1. Л.1 — Парад")));
        EXPECT_EQ(pdfPageCount(path), c.pages) << "copies " << c.copies;
        const QMap<QString, QString> info = pdf::info(path);
        EXPECT_EQ(info.value(QStringLiteral("Title")), QStringLiteral("Ф.Р-1. Оп.1. Д.1. Л.1 — Парад"));
        EXPECT_EQ(info.value(QStringLiteral("Pages")).toInt(), c.pages);
        // Every copy carries the whole image, across the printable width and centred down the page.
        for (int page = 1; page <= c.pages; ++page) {
            const pdf::Page shot = pdf::render(path, page);
            ASSERT_FALSE(shot.ink.isEmpty()) << "page " << page;
            const int w = shot.image.width(), h = shot.image.height();
            EXPECT_NEAR(shot.ink.center().x(), w / 2, 2) << "page " << page;
            EXPECT_NEAR(shot.ink.center().y(), h / 2, 2) << "page " << page;
            EXPECT_GT(shot.ink.width(), w * 8 / 10) << "page " << page;
            EXPECT_NEAR(double(shot.ink.width()) / shot.ink.height(), 1.5, 0.05) << "page " << page;
        }
    }
}

TEST(BitmapPrint, WithoutFittingTheImagePrintsAtItsNominalSizeInTheCorner)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("corner.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    pdfPrinter(printer, path);
    // 600 x 300 pixels at 300 dpi: two inches by one, at the printable area's top left corner.
    ASSERT_TRUE(BitmapPrint(printer, filledImage(600, 300), 1, false, false, false, 300, QStringLiteral("x")));
    const pdf::Page shot = pdf::render(path, 1, 30);
    ASSERT_FALSE(shot.ink.isEmpty());
    EXPECT_NEAR(shot.ink.width(), 60, 2);
    EXPECT_NEAR(shot.ink.height(), 30, 2);
    const QRectF paper = printer.pageLayout().paintRectPixels(30);
    EXPECT_NEAR(shot.ink.left(), paper.left(), 2);
    EXPECT_NEAR(shot.ink.top(), paper.top(), 2);
}

TEST(BitmapPrint, LandscapeImageFillsThePrintableWidthOfARealPrinter)
{
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    pdfPrinter(printer, dir.filePath(QStringLiteral("a4.pdf")));
    const card::PrintableArea page{printer.width(), printer.height(), double(printer.logicalDpiX()),
                                   double(printer.logicalDpiY())};
    ASSERT_LT(page.width, page.height);
    const QRect r = card::printTarget({3000, 2000}, page, {true, false, true, 300});
    EXPECT_EQ(r.left(), 0);
    EXPECT_EQ(r.width(), page.width);
    EXPECT_NEAR(r.height(), page.width * 2 / 3, 1);
    EXPECT_EQ(r.top(), (page.height - r.height()) / 2);
}

TEST(BitmapPrint, FailedJobReturnsFalseAndEmptyBitmapPrintsNothing)
{
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    pdfPrinter(printer, dir.filePath(QStringLiteral("no/such/folder/out.pdf")));
    EXPECT_FALSE(BitmapPrint(printer, filledImage(10, 10), 1, true, false, true, 300, QStringLiteral("x")));

    const QString path = dir.filePath(QStringLiteral("empty.pdf"));
    QPrinter second(QPrinter::HighResolution);
    pdfPrinter(second, path);
    EXPECT_THROW(BitmapPrint(second, QImage(), 1, true, false, true, 300, QStringLiteral("x")), Error);
    EXPECT_FALSE(QFile::exists(path));
}

TEST(PublicationColumns, StretchWithinTheirBounds)
{
    EXPECT_EQ(card::publicationColumnWidths(398), (std::array<int, 3>{90, 120, 188}));
    // Wider: the date stays at its maximum, the other two share the room as 120 : 188.
    EXPECT_EQ(card::publicationColumnWidths(706), (std::array<int, 3>{90, 240, 376}));
    EXPECT_EQ(card::publicationColumnWidths(552), (std::array<int, 3>{90, 180, 282}));
    const auto narrow = card::publicationColumnWidths(300);
    EXPECT_EQ(narrow[0], 85);
    EXPECT_EQ(narrow[1], 120);
    EXPECT_GE(narrow[2], 20);
}
