/*
 * Tests scanning from the virtual SANE test device through to stored documents, and the dialogs
 * around it. The VirtualScanner tests drive sane::Device directly: resolution limits, areas in
 * millimetres and stopping a scan. The Scanning tests build on CardFixture. They call
 * ScanToNewDocument and read the stored image and thumbnail back by document id, then drive
 * TScanFrm, the driver options dialog and, last, the main window's scanner command through the
 * card.
 */
#include "../card/CardFixture.h"
#include "VirtualScanner.h"

#include "app/MainFrm.h"
#include "app/ScanCommands.h"
#include "images/ImageCodec.h"
#include "intake/Sane.h"
#include "intake/Scanning.h"
#include "intake/forms/ScanFrm.h"
#include "intake/forms/ScanOptionsDlg.h"
#include "intake/forms/ScanPreview.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

namespace {

VirtualScannerConfig g_saneConfig;

class Scanning : public CardFixture
{
protected:
    // Sets the data module's image format and quality before each test, so stored images are
    // encoded the same way in every test.
    void SetUp() override
    {
        CardFixture::SetUp();
        db->ImageFormat = 0;
        db->SetImageQuality(80);
    }
    QImage stored(const char *column, int docId)
    {
        store::Result r = db->MyServer.query(
            QStringLiteral("SELECT %1 FROM photos WHERE doc_id = %2").arg(QLatin1String(column)).arg(docId));
        // Returns a null image when the document has no photos row, so the size checks fail
        // instead of reading a row that isn't there.
        return r.next() ? images::decodeImage(r.bytes(0)) : QImage();
    }
    int currentId() { return db->myDocs.value(QStringLiteral("id")).toInt(); }
    QString current(const char *column) { return db->myDocs.value(QLatin1String(column)).toString(); }
};

} // namespace

TEST(VirtualScanner, ListsTheTestDevicesAndScansTheAreaAtTheResolutionSet)
{
    const QList<sane::DeviceInfo> devices = sane::devices();
    ASSERT_GE(devices.size(), 2);
    EXPECT_EQ(devices[0].name, QStringLiteral("test:0"));

    sane::Device device(QStringLiteral("test:0"));
    // 2400 dpi on a device that goes to 1200 scans at 1200.
    EXPECT_DOUBLE_EQ(device.setResolution(2400), 1200);
    const QRectF full = device.fullArea();
    // The full area is in millimetres.
    EXPECT_EQ(full, QRectF(0, 0, 200, 200));

    device.setColourMode();
    EXPECT_EQ(device.optionValue(QStringLiteral("mode")).toString(), QStringLiteral("Color"));
    device.setResolution(75);
    device.setArea(full);
    const QImage page = device.acquire();
    // 200 mm at 75 dpi is about 591 pixels, with two pixels of leeway.
    EXPECT_NEAR(page.width(), 200 / 25.4 * 75, 2);
    EXPECT_NEAR(page.height(), 200 / 25.4 * 75, 2);
    EXPECT_EQ(page.format(), QImage::Format_RGB888);

    device.setResolution(150);
    device.setArea(QRectF(QPointF(10, 20), QPointF(60, 45)));
    const QImage part = device.acquire();
    // 50 mm at 150 dpi is about 295 pixels, and 25 mm is about 148.
    EXPECT_NEAR(part.width(), 50 / 25.4 * 150, 2);
    EXPECT_NEAR(part.height(), 25 / 25.4 * 150, 2);
}

TEST(VirtualScanner, AStoppedScanGivesNoImageAndFreesTheDevice)
{
    sane::Device device(QStringLiteral("test:0"));
    device.setResolution(150);
    device.setArea(device.fullArea());
    int calls = 0;
    // The progress callback returns false on its second call, which stops the scan with no image.
    // The next acquire working shows the stopped scan released the device.
    EXPECT_TRUE(device.acquire([&calls](double) { return ++calls < 2; }).isNull());
    EXPECT_FALSE(device.acquire().isNull());
}

TEST_F(Scanning, NewDocumentContinuesTheUnitWithTheNextSheetAndAWideThumbnail)
{
    addDocument(QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("45"), 7, QStringLiteral("Мост"));
    openDocs();
    sane::Device device(QStringLiteral("test:0"));
    ScanRequest request;
    request.dpi = 150;
    request.useArea = true;
    // At 150 dpi those 4 by 2 inches give the 600 by 300 pixel image checked below.
    request.area = {0, 300, 0, 150}; // 4 x 2 inches in 75-dpi preview pixels
    ASSERT_TRUE(ScanToNewDocument(*db, device, request));

    EXPECT_EQ(db->myDocs.recordCount(), 2);
    EXPECT_EQ(current("fnum"), QStringLiteral("12"));
    EXPECT_EQ(current("onum"), QStringLiteral("3"));
    EXPECT_EQ(current("dnum"), QStringLiteral("45"));
    // fnum, onum and dnum continue from the existing document, and list goes from 7 to 8.
    EXPECT_EQ(current("list"), QStringLiteral("8"));
    EXPECT_EQ(current("caption"), QString());
    EXPECT_EQ(current("doctype"), QStringLiteral("6"));
    EXPECT_EQ(current("file"), QStringLiteral("1"));
    EXPECT_EQ(current("date_func"), QStringLiteral("N"));
    // The new document takes the data module's StartDate as its creation date.
    EXPECT_EQ(db->myDocs.value(QStringLiteral("create_date")).toDate(), db->StartDate);

    const QImage image = stored("image", currentId());
    EXPECT_NEAR(image.width(), 600, 3);
    EXPECT_NEAR(image.height(), 300, 3);
    // A wide image gives a thumbnail 280 wide, while the tall one in the next test gives one 280
    // high.
    EXPECT_EQ(stored("thumb", currentId()).width(), 280);
}

TEST_F(Scanning, RotatedCleanedScanIsStoredTurnedAndAnEmptyListGivesSheetOne)
{
    openDocs();
    sane::Device device(QStringLiteral("test:0"));
    ScanRequest request;
    request.dpi = 150;
    // A quarter turn makes the 600 by 300 scan 300 by 600.
    request.rotation = 90;
    request.cleanup = true;
    request.useArea = true;
    request.area = {0, 300, 0, 150};
    ASSERT_TRUE(ScanToNewDocument(*db, device, request));
    // With no document to continue, the shelf mark stays empty and list starts at 1.
    EXPECT_EQ(current("fnum"), QString());
    EXPECT_EQ(current("list"), QStringLiteral("1"));
    const QImage image = stored("image", currentId());
    EXPECT_NEAR(image.width(), 300, 3);
    EXPECT_NEAR(image.height(), 600, 3);
    EXPECT_EQ(stored("thumb", currentId()).height(), 280);
}

TEST_F(Scanning, AScanThatDeliversNothingCreatesNoDocument)
{
    addDocument(QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("45"), 7, QStringLiteral("Мост"));
    openDocs();
    sane::Device device(QStringLiteral("test:0"));
    ScanRequest request;
    request.dpi = 150;
    // The first call is stopped by the progress callback. The second is stopped by a driver dialog
    // callback that declines. Neither may leave a document or a photo, and the dataset must be
    // back in Browse.
    EXPECT_FALSE(ScanToNewDocument(*db, device, request, {}, [](double) { return false; }));
    request.driverDialog = true;
    EXPECT_FALSE(ScanToNewDocument(*db, device, request, [](sane::Device &) { return false; }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM photos")), 0);
    EXPECT_EQ(db->myDocs.state(), store::DatasetState::Browse);
}

TEST_F(Scanning, DialogPreviewsTurnsAndHandsTheAreaInTheScannersOrientation)
{
    TScanFrm scan;
    scan.show();
    // Showing the dialog makes a preview by itself, and the test waits up to 10 s for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scan.imgPrev->picture().isNull(); }, 10000));
    EXPECT_EQ(scan.windowTitle(), QStringLiteral("Настройте параметры сканирования"));
    EXPECT_EQ(scan.cbSource->currentData().toString(), QStringLiteral("test:0"));
    EXPECT_TRUE(scan.btnOk->isEnabled());
    EXPECT_NEAR(scan.imgPrev->picture().width(), 200 / 25.4 * 75, 2);

    // Four counter-clockwise turns bring the rotation back to 0.
    for (int i = 0; i < 4; ++i)
        scan.btnRotateCCW->click();
    EXPECT_EQ(scan.PreviewRotation, 0);

    // A preview shown 600 x 800 after one counter-clockwise turn.
    scan.imgPrev->setPicture(QImage(800, 600, QImage::Format_RGB888));
    scan.btnRotateCCW->click();
    ASSERT_EQ(scan.imgPrev->picture().size(), QSize(600, 800));
    scan.imgPrev->setSelection(QRect(10, 20, 100, 200));
    scan.dpiItems->button(2)->click();
    scan.btnOk->click();
    EXPECT_EQ(scan.result(), QDialog::Accepted);
    EXPECT_EQ(scan.ScanDpi, 600);
    EXPECT_TRUE(scan.UseArea);
    EXPECT_EQ(scan.AreaLeft, 580);
    EXPECT_EQ(scan.AreaRight, 780);
    EXPECT_EQ(scan.AreaTop, 10);
    EXPECT_EQ(scan.AreaBottom, 110);
    EXPECT_EQ(scan.windowTitle(), QStringLiteral("Обработка изображения. Пожалуйста, подождите..."));

    // OK without a selection after one with it scans the whole page.
    scan.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scan.imgPrev->picture().isNull(); }, 10000));
    scan.btnOk->click();
    EXPECT_FALSE(scan.UseArea);
    EXPECT_FALSE(scan.request().useArea);
    EXPECT_FALSE(scan.request().cleanup);
    scan.CheckBox1->click();
    EXPECT_TRUE(scan.request().cleanup);
}

TEST_F(Scanning, NoScannerWarnsAndLeavesOnlyCancel)
{
    TScanFrm scan;
    // Swapping in an empty device list gives the no-scanner case without touching the real device
    // list.
    scan.listDevices = [] { return QList<sane::DeviceInfo>(); };
    scan.show();
    // The warning goes through the fixture's recorded dialogs, so the test waits for it to be
    // recorded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages().isEmpty(); }, 5000));
    EXPECT_EQ(dialogs.messages()[0].caption, QStringLiteral("Внимание"));
    EXPECT_TRUE(dialogs.messages()[0].text.startsWith(
        QStringLiteral("Не обнаружено ни одного сканера, подключенного к компьютеру!\r\n")));
    EXPECT_FALSE(scan.btnOk->isEnabled());
    EXPECT_FALSE(scan.btnPreview->isEnabled());
    EXPECT_TRUE(scan.btnCancel->isEnabled());
    EXPECT_EQ(scan.cbSource->currentText(), QStringLiteral("Сканер не подключен"));
}

TEST_F(Scanning, DriverDialogSetsTheDevicesOwnOptions)
{
    sane::Device device(QStringLiteral("test:0"));
    TScanOptionsDlg options(device);
    // The options dialog makes one widget per device option, named after it, so the mode option is
    // a combo box called mode.
    auto *mode = options.findChild<QComboBox *>(QStringLiteral("mode"));
    ASSERT_NE(mode, nullptr);
    mode->setCurrentIndex(mode->findText(QStringLiteral("Color")));
    options.findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
    EXPECT_EQ(options.result(), QDialog::Accepted);
    EXPECT_EQ(device.optionValue(QStringLiteral("mode")).toString(), QStringLiteral("Color"));
}

TEST_F(Scanning, ScannerCommandOpensTheCardOnTheNewDocumentAndTheNavigatorFollows)
{
    QFile::remove(db->iniPath());
    addDocument(QStringLiteral("Р-1"), QStringLiteral("2"), QStringLiteral("3"), 4, QStringLiteral("Парад"));
    TMainFrm main;
    main.setDataModule(*db);
    main.screenSize = [] { return QSize(1920, 1080); };
    main.show();
    QApplication::processEvents();
    TScanFrm scan;
    // Wires the main window's scanner command to this scan dialog and the fixture's card.
    connectScanCommands(main, *card, scan);

    // Each window is answered once it is up, without nesting one wait inside the other.
    bool cardShown = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (scan.isVisible() && !scan.imgPrev->picture().isNull() && scan.btnOk->isEnabled()) {
            scan.dpiItems->button(0)->click();
            scan.imgPrev->setSelection(QRect(0, 0, 150, 100));
            scan.btnOk->click();
        } else if (card->isVisible() && !cardShown) {
            cardShown = true;
            EXPECT_EQ(card->edFond->text(), QStringLiteral("Р-1"));
            EXPECT_EQ(card->edUnit->text(), QStringLiteral("3"));
            card->btnOk->click();
        }
    });
    poll.start();
    // Returns only after the whole scan and card flow is over. The new document then has list 5,
    // continuing from sheet 4, one photo, and the navigator has moved to unit 3.
    main.actNewScanner->trigger();
    EXPECT_TRUE(cardShown);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents WHERE list = 5")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM photos")), 1);
    EXPECT_EQ(main.CurrentUnit, QStringLiteral("3"));
}
