// Publishing onto a real small disk that fills up: each output says, in Russian, that the disk is
// full and which file did not fit.
#include "ReportFixture.h"
#include "SmallDisk.h"

#include "images/ImageCodec.h"
#include "publish/Exhibition.h"
#include "publish/ExportImages.h"
#include "publish/Reports.h"
#include "publish/Selection.h"
#include "store/Error.h"
#include "store/FileErrors.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <functional>

using namespace publishtest;

namespace {

// A picture of noise: neither JPEG nor LZW makes it small.
QByteArray noiseJpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    QRandomGenerator random(11);
    for (int y = 0; y < height; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < width * 3; ++x)
            line[x] = uchar(random.bounded(256));
    }
    CodecParams p;
    p.applyFixed();
    p.applyQuality(95);
    return images::encodeJpeg(image, p);
}

class PublishFullDisk : public ReportFixture
{
protected:
    QString messageOf(const std::function<void()> &action)
    {
        try {
            action();
        } catch (const Error &e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    }
    // The disk-full sentence for a file under folder; returns the file it names.
    QString expectDiskFullIn(const QString &message, const QString &folder)
    {
        static const QRegularExpression sentence(
            QStringLiteral("^Недостаточно места на диске для файла «(.+)»\\. Освободите место на диске и повторите\\.$"));
        const QRegularExpressionMatch m = sentence.match(message);
        EXPECT_TRUE(m.hasMatch()) << message.toStdString();
        EXPECT_TRUE(m.captured(1).startsWith(folder + QLatin1Char('/'))) << message.toStdString();
        return m.captured(1);
    }
    void addNoisyDocuments(int count, int width, int height)
    {
        const QByteArray image = noiseJpeg(width, height);
        for (int i = 1; i <= count; ++i)
            addImage(addDocument(QStringLiteral("Шум %1").arg(i)), image);
    }
};

} // namespace

TEST_F(PublishFullDisk, ExportedImagesAndTheExhibition)
{
    addNoisyDocuments(3, 700, 600);
    openDocs();
    testenv::SmallDisk disk;
    REQUIRE_MOUNTED(disk);

    const QString exported = expectDiskFullIn(messageOf([&] { ExportImageFiles(*db, *docs, disk.path()); }), disk.path());
    EXPECT_TRUE(exported.endsWith(QStringLiteral(".tiff"))) << exported.toStdString();
    EXPECT_FALSE(QFileInfo::exists(exported)); // no cut image

    testenv::SmallDisk second;
    REQUIRE_MOUNTED(second);
    ExhibitionParams params;
    params.folder = second.filePath(QStringLiteral("Выставка"));
    params.title = QStringLiteral("Шум");
    params.imageWidth = 700;
    params.imageHeight = 600;
    params.thumbWidth = 100;
    params.thumbHeight = 100;
    const QString file = expectDiskFullIn(messageOf([&] { GenerateExhibition(*db, *docs, params); }), params.folder);
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(PublishFullDisk, SelectionFilesAndReports)
{
    addDocumentsWithImages(2);
    openDocs();
    testenv::SmallDisk disk;
    REQUIRE_MOUNTED(disk);
    const QString selection = disk.filePath(QStringLiteral("подборка.txt"));
    selection::writeSelectionFile(selection, {QStringLiteral("Прежняя"), QStringLiteral("1, 2")});
    disk.fillLeaving(0);

    EXPECT_EQ(messageOf([&] { selection::writeSelectionFile(selection, {QStringLiteral("Новая"), QStringLiteral("1, 2, 3")}); }),
              store::fileErrorMessage(selection, ENOSPC, store::FileAccess::Write));
    EXPECT_EQ(selection::readSelectionFile(selection).title, QStringLiteral("Прежняя"));

    const QString list = disk.filePath(QStringLiteral("список.html"));
    expectDiskFullIn(messageOf([&] { WriteDocumentList(*db, *docs, list, true, QStringLiteral("Список")); }), disk.path());
    EXPECT_FALSE(QFileInfo::exists(list));

    // Reading: a missing selection file is named, in Russian.
    const QString missing = disk.filePath(QStringLiteral("нет.txt"));
    EXPECT_EQ(messageOf([&] { selection::readSelectionFile(missing); }), store::fileErrorMessage(missing, ENOENT, store::FileAccess::Read));
}
