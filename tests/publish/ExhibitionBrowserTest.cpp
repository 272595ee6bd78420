#include "ReportFixture.h"

#include "publish/Exhibition.h"

#include <QProcess>
#include <QStandardPaths>

using namespace publishtest;

namespace {

// What a browser makes of a page opened from the disk: the pictures that did not load, whether
// the enlarged view's script ran, and the script errors it reported.
struct Loaded
{
    QStringList brokenImages;
    bool viewerReady = false;
    QStringList scriptErrors;
    QString dom;
};

// Loads a copy of the page (beside it, so relative paths hold) that notes broken pictures in
// its own DOM once everything has loaded; the window is tall enough for every lazy thumbnail.
Loaded loadInChromium(const QString &chromium, const QString &page)
{
    const QString probe = QFileInfo(page).absolutePath() + QStringLiteral("/__probe_") + QFileInfo(page).fileName();
    const QString check = QStringLiteral(
        "<script>window.addEventListener('load', function () {"
        " var bad = Array.prototype.filter.call(document.images, function (i) { return !(i.complete && i.naturalWidth > 0); });"
        " document.body.setAttribute('data-broken', bad.map(function (i) { return i.getAttribute('src'); }).join(' '));"
        " document.body.setAttribute('data-viewer', document.querySelector('.ex-viewer') ? 'yes' : 'no');"
        "});</script></body>");
    writeText(probe, readText(page).replace(QStringLiteral("</body>"), check));
    QProcess p;
    p.start(chromium, {QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                       QStringLiteral("--enable-logging=stderr"), QStringLiteral("--v=0"),
                       QStringLiteral("--window-size=1280,20000"), QStringLiteral("--virtual-time-budget=5000"),
                       QStringLiteral("--dump-dom"), QUrl::fromLocalFile(probe).toString()});
    p.waitForFinished(120000);
    QFile::remove(probe);
    Loaded l;
    l.dom = QString::fromUtf8(p.readAllStandardOutput());
    const QStringList broken = captures(l.dom, QStringLiteral("data-broken=\"([^\"]*)\""));
    l.brokenImages = broken.isEmpty() ? QStringList{QStringLiteral("(the page never loaded)")}
                                      : broken[0].split(QLatin1Char(' '), Qt::SkipEmptyParts);
    l.viewerReady = l.dom.contains(QStringLiteral("data-viewer=\"yes\""));
    for (const QString &line : QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("Uncaught")))
            l.scriptErrors << line;
    return l;
}

} // namespace

// Outside the build's own dependencies: runs where Debian's chromium is installed.
using ExhibitionInBrowser = ReportFixture;

TEST_F(ExhibitionInBrowser, OpensFromTheDiskWithEveryPictureAndItsScript)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    const QList<qint64> ids = addDocumentsWithImages(9, 120, 90);
    const qint64 odd = addDocument(QVariantMap{{"caption", "Кавычки \" и <теги>"}});
    addImage(odd, jpegOf(60, 90));
    ExhibitionParams params;
    params.folder = outPath(QStringLiteral("site"));
    params.perRow = 2;
    params.rowsPerPage = 2;
    openDocs();
    ASSERT_TRUE(GenerateExhibition(*db, *docs, params));

    const struct
    {
        QString page;
        bool list;
    } pages[] = {{"index1.html", true}, {"index3.html", true}, {QString::number(odd) + ".html", false}};
    for (const auto &p : pages) {
        SCOPED_TRACE(p.page.toStdString());
        const Loaded l = loadInChromium(chromium, params.folder + QLatin1Char('/') + p.page);
        EXPECT_TRUE(l.brokenImages.isEmpty()) << l.brokenImages.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(l.scriptErrors.isEmpty()) << l.scriptErrors.join(QLatin1Char('\n')).toStdString();
        if (p.list) {
            EXPECT_TRUE(l.viewerReady) << "the enlarged view's script did not run";
            EXPECT_EQ(l.dom.count(QStringLiteral("loading=\"lazy\"")), p.page == "index1.html" ? 4 : 2);
        }
    }
    Q_UNUSED(ids);
}
