/*
 * Tests for exhibition generation: the page-building helpers, image fitting, and the full site
 * that GenerateExhibition writes from the documents fixture. The free-function tests compare exact
 * HTML strings. The Exhibition fixture writes two compact templates whose placeholders are
 * separated by '|', so that section() and rowShapes() can pull one part out of a generated page
 * and check it. Each TEST_F adds documents and images, opens the dataset and then generates,
 * usually into a fresh folder so that the folder-exists refusal is not triggered.
 */
#include "ReportFixture.h"

#include "publish/Exhibition.h"
#include "store/Error.h"

#include <QDirIterator>

#include <functional>

using namespace publishtest;

namespace {

// Each list-page placeholder sits behind a key and a '=', so section() can find it. The trailing
// {title} lets a test check the end of the page as well as its start.
const QString kIndex = QStringLiteral("T={title}|P={pages}|N={next-page}|R={prev-page}|G={gallery-content}|{title}");
// All eleven document-page placeholders in a fixed order, so one expected string pins every field
// and its default text.
const QString kSingle = QStringLiteral("{title}|{date}|{annotation}|{author}|{location}|{image}|{full-image}|{index}|{fond}|{opis}|{delo}");

// The cells of a list page, row by row: "D" for each document's cell, "F" for a one-cell filler,
// "F<n>" for a filler spanning n cells.
QStringList rowShapes(const QString &page)
{
    // rowShapes counts cells rather than recording their order: every document cell comes first,
    // then plain fillers, then spanning fillers. Any cell matching none of the three patterns
    // leaves no letter at all.
    QStringList rows;
    // The non-greedy match with CRLF on both sides takes each row's inner text separately, even
    // when several rows share a page.
    for (const QString &row : captures(page, QStringLiteral("<tr>\r\n(.*?)\r\n</tr>"))) {
        QString shape(row.count(QStringLiteral("<td><a class=\"fb\"")), QLatin1Char('D'));
        shape += QString(row.count(QStringLiteral("<td>&nbsp;</td>")), QLatin1Char('F'));
        for (const QString &span : captures(row, QStringLiteral("<td colspan=\"(\\d+)\">&nbsp;</td>")))
            shape += QStringLiteral("F") + span;
        rows << shape;
    }
    return rows;
}

// The stream with an EXIF segment holding only the orientation tag, right after its start marker.
QByteArray withOrientation(const QByteArray &jpeg, int orientation)
{
    // The payload holds one tag, with the orientation value placed in its value field and the
    // remaining bytes left at zero.
    const QByteArray tiff = QByteArray("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 19) + char(orientation)
                            + QByteArray("\0\0\0\0\0\0", 6);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // The big-endian length counts its own two bytes as well as the payload: 6 + 19 + 1 + 6 = 32
    // payload bytes give a length of 34.
    const int length = int(payload.size()) + 2;
    // The new segment is inserted after the stream's first two bytes (its start marker), ahead of
    // whatever segments the encoder wrote.
    return jpeg.left(2) + QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload + jpeg.mid(2);
}

// Returns the text after "key=" up to the next '|', or an empty string when no part starts with
// that key.
QString section(const QString &page, const char *key)
{
    const QStringList parts = page.split(QLatin1Char('|'));
    for (const QString &p : parts)
        if (p.startsWith(QLatin1String(key) + QLatin1Char('=')))
            return p.mid(int(qstrlen(key)) + 1);
    return {};
}

} // namespace

// The page helpers are 1-based: page p of n pages, and a filler that starts at column c of a row
// of w cells.
TEST(ExhibitionPieces, PagingAndLinks)
{
    using namespace publish;
    // pageCount is a ceiling division with zero for no documents: 41 in 20 gives 3, 40 in 20 gives
    // 2, and 7 in 1 gives 7.
    const struct
    {
        int n, c, pages;
    } counts[] = {{0, 20, 0}, {1, 20, 1}, {20, 20, 1}, {21, 20, 2}, {23, 20, 2}, {40, 20, 2}, {41, 20, 3}, {7, 1, 7}};
    for (const auto &c : counts)
        EXPECT_EQ(pageCount(c.n, c.c), c.pages) << c.n << " in " << c.c;

    // The current page is shown as a span rather than a link, and every other page links to its
    // indexN.html.
    EXPECT_EQ(pagesParagraph(2, 3), QStringLiteral("<p> <a href=\"index1.html\">1</a>  <span class=\"current\">2</span>  "
                                                   "<a href=\"index3.html\">3</a> </p>"));
    EXPECT_EQ(nextPageLink(2, 3), QStringLiteral("<a href=\"index3.html\">Следующая страница</a>"));
    EXPECT_EQ(prevPageLink(2), QStringLiteral("<a href=\"index1.html\">Предыдущая страница</a>"));
    // The last page has no next link and the first has no previous link, so their placeholders
    // stay empty.
    EXPECT_EQ(nextPageLink(3, 3), QString());
    EXPECT_EQ(prevPageLink(1), QString());
    // A single page is named index.html, while every page of a multi-page run is numbered,
    // including the first.
    EXPECT_EQ(pageFileName(1, 1), QStringLiteral("index.html"));
    EXPECT_EQ(pageFileName(2, 3), QStringLiteral("index2.html"));
    // A filler starting at column 3 of 4 spans the remaining two cells. At the last column, or in
    // a one-cell row, it is a plain cell with no colspan.
    EXPECT_EQ(galleryFiller(3, 4), QStringLiteral("<td colspan=\"2\">&nbsp;</td>"));
    EXPECT_EQ(galleryFiller(4, 4), QStringLiteral("<td>&nbsp;</td>"));
    EXPECT_EQ(galleryFiller(1, 1), QStringLiteral("<td>&nbsp;</td>"));
}

TEST(ExhibitionPieces, CellsAndDocumentPagesEscapeTheirValues)
{
    using namespace publish;
    // The caption holds a quote, a tag and an ampersand, so all four HTML escapes are checked at
    // once.
    const QString caption = QStringLiteral("Вид \"Мост\" <script>&");
    const QString escaped = QStringLiteral("Вид &quot;Мост&quot; &lt;script&gt;&amp;");
    // With document pages on, the caption appears escaped twice: in the lightbox title attribute
    // and as the link to 7.html. With them off, it is plain escaped text.
    EXPECT_EQ(galleryCell(7, caption, true),
              QStringLiteral("<td><a class=\"fb\" rel=\"1\" href=\"images/7.jpg\" title=\"") + escaped
                  + QStringLiteral("\"><img src=\"images/tn/7.jpg\" alt=\"\" loading=\"lazy\" /></a><br /><a href=\"7.html\">")
                  + escaped + QStringLiteral("</a></td>"));
    EXPECT_EQ(galleryCell(7, QStringLiteral("x"), false),
              QStringLiteral("<td><a class=\"fb\" rel=\"1\" href=\"images/7.jpg\" title=\"x\"><img src=\"images/tn/7.jpg\" "
                             "alt=\"\" loading=\"lazy\" /></a><br />x</td>"));

    DocumentFields doc;
    doc.id = 12;
    // A placeholder inside a value must reach the page literally; the expected string keeps
    // "{date}" rather than substituting the date.
    doc.caption = QStringLiteral("{date} <i>");
    const struct
    {
        const char *name;
        int page, pages;
        QString index;
    } backs[] = {{"page 2 of 3", 2, 3, "index2.html"}, {"one page", 1, 1, "index.html"}};
    for (const auto &b : backs)
        EXPECT_EQ(documentPage(kSingle, doc, b.page, b.pages),
                  QStringLiteral("{date} &lt;i&gt;|Не указана|Не указана|Не указан|Не указано|<a href=\"images/12.jpg\"><img "
                                 "src=\"images/tn/12.jpg\" alt=\"\" /></a>|<img src=\"images/12.jpg\" alt=\"\" />|<a href=\"")
                      + b.index + QStringLiteral("\">Вернуться к списку</a>|||"))
            << b.name;
    // Once filled, each field replaces its default, and the three number fields close the page in
    // order.
    doc.customDate = QStringLiteral("1905");
    doc.annotation = QStringLiteral("a");
    doc.author = QStringLiteral("b");
    doc.location = QStringLiteral("c");
    doc.fnum = QStringLiteral("Р-1");
    doc.onum = QStringLiteral("2");
    doc.dnum = QStringLiteral("3");
    EXPECT_TRUE(documentPage(kSingle, doc, 1, 1).startsWith(QStringLiteral("{date} &lt;i&gt;|1905|a|b|c|")));
    EXPECT_TRUE(documentPage(kSingle, doc, 1, 1).endsWith(QStringLiteral("|Р-1|2|3")));
}

TEST(ExhibitionPieces, ImageBoxes)
{
    using publish::fitToBox;
    // The expected sizes follow the box side that binds first. For example, 4000x3000 into 650x600
    // gives 3000 × 650 / 4000 = 487.5, which is cut to 487.
    const struct
    {
        QSize image, box, expected;
    } cases[] = {
        {{1000, 500}, {650, 600}, {650, 325}}, // the width decides: 650 < 600 x 2
        {{650, 325}, {200, 180}, {200, 100}},
        {{300, 400}, {650, 600}, {450, 600}},  // enlarged to the height
        {{600, 600}, {600, 600}, {600, 600}},  // equal proportions: the height decides
        {{1000, 3}, {650, 600}, {650, 1}},     // never below one point
        {{3, 1000}, {650, 600}, {1, 600}},
        {{4000, 3000}, {650, 600}, {650, 487}}, // rounded down
    };
    for (const auto &c : cases)
        EXPECT_EQ(fitToBox(c.image, c.box), c.expected) << c.image.width() << "x" << c.image.height();
    // The thumbnail's decision follows the original's proportion, its size the scaled picture.
    EXPECT_EQ(fitToBox(QSize(650, 487), QSize(200, 150), QSize(4000, 3000)), QSize(200, 150));
    EXPECT_EQ(fitToBox(QSize(650, 487), QSize(200, 150)), QSize(200, 149));
}

class Exhibition : public ReportFixture
{
protected:
    // The templates are written before any test generates. The title contains '&' so every page is
    // checked for &amp;. The image boxes are kept small.
    void SetUp() override
    {
        ReportFixture::SetUp();
        setTemplate(QStringLiteral("gallery/index.html"), kIndex);
        setTemplate(QStringLiteral("gallery/single.html"), kSingle);
        params.folder = outPath(QStringLiteral("Выставка"));
        params.title = QStringLiteral("Город & люди");
        params.imageWidth = 64;
        params.imageHeight = 48;
        params.thumbWidth = 20;
        params.thumbHeight = 20;
    }
    QString page(const QString &name) const { return readText(params.folder + QLatin1Char('/') + name); }
    bool exists(const QString &name) const { return QFileInfo::exists(params.folder + QLatin1Char('/') + name); }
    // ASSERT_TRUE inside a helper returns only from generate() itself; the calling test goes on
    // after a failure.
    void generate() { ASSERT_TRUE(GenerateExhibition(*db, *docs, params)); }

    ExhibitionParams params;
};

TEST_F(Exhibition, PagesRowsAndFillers)
{
    // Twenty-three documents are added once; each case then narrows the dataset by id to its first
    // n documents.
    const QList<qint64> ids = addDocumentsWithImages(23);
    openDocs();
    // The defaults are 4 per row and 5 rows, so 20 documents fill a page. 23 leaves three
    // documents and a one-cell filler on page 2. 22 leaves two and a filler spanning 2 cells. 5
    // leaves one and a filler spanning 3 cells.
    const struct
    {
        const char *name;
        int documents;
        QStringList pages;                // files written
        QList<QStringList> shapes;        // rows of each page
    } cases[] = {
        {"23 at 4x5", 23, {"index1.html", "index2.html"},
         {{"DDDD", "DDDD", "DDDD", "DDDD", "DDDD"}, {"DDDF"}}},
        {"22 at 4x5", 22, {"index1.html", "index2.html"},
         {{"DDDD", "DDDD", "DDDD", "DDDD", "DDDD"}, {"DDF2"}}},
        {"20 at 4x5", 20, {"index.html"}, {{"DDDD", "DDDD", "DDDD", "DDDD", "DDDD"}}},
        {"5 at 4x5", 5, {"index.html"}, {{"DDDD", "DF3"}}},
    };
    int run = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Ids grow in insertion order, so "id <= ids[n-1]" keeps exactly the first n documents.
        docs->setFilterSQL(QStringLiteral("id <= %1").arg(ids[c.documents - 1]));
        // Each case writes into its own folder, since generating into one that already has an
        // images folder is refused.
        params.folder = outPath(QStringLiteral("run%1").arg(++run));
        generate();
        // Sorting by name makes the list comparable with the expected file names.
        QStringList written = QDir(params.folder).entryList({QStringLiteral("index*.html")}, QDir::Files, QDir::Name);
        EXPECT_EQ(written, c.pages);
        for (int p = 0; p < c.pages.size(); ++p)
            EXPECT_EQ(rowShapes(page(c.pages[p])), c.shapes[p]) << c.pages[p].toStdString();
        const QString first = page(c.pages[0]);
        EXPECT_TRUE(first.startsWith(QStringLiteral("T=Город &amp; люди|"))) << first.toStdString();
        EXPECT_TRUE(first.endsWith(QStringLiteral("|Город &amp; люди")));
        if (c.pages.size() == 1) {
            // A single page has empty paging, next and previous sections, and the gallery table
            // opens directly.
            EXPECT_TRUE(first.contains(QStringLiteral("|P=|N=|R=|G=<table id=\"ex-gallery\">\r\n\r\n<tr>\r\n")));
        } else {
            const QString last = page(c.pages.last());
            EXPECT_EQ(section(first, "P"), publish::pagesParagraph(1, 2));
            EXPECT_EQ(section(first, "N"), QStringLiteral("<a href=\"index2.html\">Следующая страница</a>"));
            EXPECT_EQ(section(first, "R"), QString());
            EXPECT_EQ(section(last, "N"), QString());
            EXPECT_EQ(section(last, "R"), QStringLiteral("<a href=\"index1.html\">Предыдущая страница</a>"));
        }
        // The last row is closed and the table ends just before the next '|'; no empty trailing
        // row is written.
        EXPECT_TRUE(first.contains(QStringLiteral("\r\n</tr>\r\n\r\n</table>|")));
    }
}

TEST_F(Exhibition, ThreePagesLinkEachOtherAndDocumentPagesLinkBack)
{
    // One document per row and two rows per page gives 5 documents on 3 pages: 2, 2 and 1.
    const QList<qint64> ids = addDocumentsWithImages(5);
    params.perRow = 1;
    params.rowsPerPage = 2;
    openDocs();
    generate();
    EXPECT_EQ(section(page(QStringLiteral("index2.html")), "P"),
              QStringLiteral("<p> <a href=\"index1.html\">1</a>  <span class=\"current\">2</span>  <a href=\"index3.html\">3</a> </p>"));
    // Each document page links back to the list page that shows it: documents 1–2 to index1, 3–4
    // to index2, and 5 to index3.
    const QStringList back = {"index1.html", "index1.html", "index2.html", "index2.html", "index3.html"};
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_TRUE(page(QString::number(ids[i]) + QStringLiteral(".html"))
                        .contains(QStringLiteral("<a href=\"") + back[i] + QStringLiteral("\">Вернуться к списку</a>")))
            << i;
}

TEST_F(Exhibition, ImagesAreScaledIntoTheirBoxes)
{
    // One wide picture, one tall picture, one large JPEG and one PNG cover both binding sides, a
    // reduced-scale decode and a non-JPEG source.
    const qint64 wide = addDocument(QStringLiteral("Широкая"));
    addImage(wide, jpegOf(1000, 500));
    const qint64 tall = addDocument(QStringLiteral("Высокая"));
    addImage(tall, jpegOf(300, 400));
    const qint64 big = addDocument(QStringLiteral("Крупная"));
    addImage(big, jpegOf(4000, 3000)); // decoded at a reduced scale, resampled to the exact size
    const qint64 png = addDocument(QStringLiteral("PNG"));
    QImage picture(90, 30, QImage::Format_RGB888);
    picture.fill(Qt::red);
    addImage(png, images::encodePng(picture));
    params.imageWidth = 650;
    params.imageHeight = 600;
    params.thumbWidth = 200;
    params.thumbHeight = 180;
    openDocs();
    generate();
    const struct
    {
        qint64 id;
        QSize image, thumb;
    } expected[] = {{wide, {650, 325}, {200, 100}}, {tall, {450, 600}, {135, 180}}, {big, {650, 487}, {200, 149}},
                    {png, {650, 216}, {200, 66}}};
    for (const auto &e : expected) {
        const QString name = QString::number(e.id) + QStringLiteral(".jpg");
        EXPECT_EQ(images::readImageFile(params.folder + QStringLiteral("/images/") + name).size(), e.image) << e.id;
        EXPECT_EQ(images::readImageFile(params.folder + QStringLiteral("/images/tn/") + name).size(), e.thumb) << e.id;
    }
    // A box of the original's own proportion: the thumbnail fills it, though the scaled picture
    // (650 x 487) is a little wider than the original.
    params.folder = outPath(QStringLiteral("4-3"));
    // A 200x150 box has the original's 4:3 proportion, so the thumbnail fills it, matching the
    // fitToBox case with the original passed in.
    params.thumbHeight = 150;
    generate();
    EXPECT_EQ(images::readImageFile(params.folder + QStringLiteral("/images/tn/") + QString::number(big) + ".jpg").size(),
              QSize(200, 150));

    // The colour survives the scaling (no channel swapped, no dark border).
    const QImage red = images::readImageFile(params.folder + QStringLiteral("/images/") + QString::number(png) + ".jpg");
    // Sampling the centre avoids the edges, where resampling blends colours.
    const QColor centre = red.pixelColor(red.width() / 2, red.height() / 2);
    EXPECT_GT(centre.red(), 230);
    EXPECT_LT(centre.green(), 30);
}

TEST_F(Exhibition, ImagesStandUprightByTheirExifTag)
{
    // Stored as the camera saw it: 1000 x 500, red on the left, blue on the right; the tag says
    // "turn a quarter clockwise", so upright it is 500 x 1000, red above blue.
    QImage sensor(1000, 500, QImage::Format_RGB888);
    sensor.fill(Qt::blue);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 500; ++x)
            sensor.setPixelColor(x, y, Qt::red);
    // The fixed codec settings and quality 90 give a JPEG that withOrientation can patch.
    CodecParams p;
    p.applyFixed();
    p.applyQuality(90);
    const qint64 id = addDocument(QStringLiteral("На боку"));
    addImage(id, withOrientation(images::encodeJpeg(sensor, p), 6));
    params.imageWidth = 650;
    params.imageHeight = 600;
    params.thumbWidth = 200;
    params.thumbHeight = 180;
    openDocs();
    generate();
    const QImage image = images::readImageFile(params.folder + QStringLiteral("/images/%1.jpg").arg(id));
    // Turned upright, the 1000x500 picture is 500x1000, so the 600 height binds and the width is
    // 300. Its thumbnail in 200x180 becomes 90x180.
    ASSERT_EQ(image.size(), QSize(300, 600));
    // After a quarter turn clockwise, the left-hand red half lies above the blue half.
    EXPECT_GT(image.pixelColor(150, 100).red(), 200);
    EXPECT_GT(image.pixelColor(150, 500).blue(), 200);
    EXPECT_EQ(images::readImageFile(params.folder + QStringLiteral("/images/tn/%1.jpg").arg(id)).size(), QSize(90, 180));
}

TEST_F(Exhibition, DocumentsWithoutImagesAndWithoutPages)
{
    // There are five documents, and the second has no image.
    const qint64 a = addDocument(QStringLiteral("Первый"));
    addImage(a, jpegOf(40, 30));
    const qint64 bare = addDocument(QStringLiteral("Без изображения"));
    const QList<qint64> rest = addDocumentsWithImages(3);
    openDocs();
    generate();
    // The bare document keeps its slot but matches neither cell pattern, so the first row shows
    // three documents. The fifth document then starts row two with a filler spanning 3.
    EXPECT_EQ(rowShapes(page(QStringLiteral("index.html"))), (QStringList{"DDD", "DF3"}))
        << "the bare document's position stays empty and the rest follow";
    // A document without an image gets neither a page nor an image file.
    EXPECT_FALSE(exists(QString::number(bare) + QStringLiteral(".html")));
    EXPECT_FALSE(exists(QStringLiteral("images/") + QString::number(bare) + QStringLiteral(".jpg")));
    EXPECT_TRUE(exists(QString::number(rest.last()) + QStringLiteral(".html")));

    params.folder = outPath(QStringLiteral("без страниц"));
    // With document pages off, captions are plain text rather than links, and index.html is the
    // only HTML file written.
    params.single = false;
    generate();
    const QString list = page(QStringLiteral("index.html"));
    EXPECT_TRUE(list.contains(QStringLiteral("alt=\"\" loading=\"lazy\" /></a><br />Первый</td>")));
    EXPECT_FALSE(list.contains(QStringLiteral(".html\">Первый")));
    EXPECT_EQ(QDir(params.folder).entryList({QStringLiteral("*.html")}, QDir::Files), QStringList{"index.html"});
}

TEST_F(Exhibition, FolderRulesAndErrors)
{
    addDocumentsWithImages(2);
    openDocs();
    // Only Error is caught. A run that succeeds yields "(no error)", and any other exception
    // passes through to the test.
    const auto messageOf = [&]() -> QString {
        try {
            GenerateExhibition(*db, *docs, params);
        } catch (const Error &e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    };

    // The first run copies css/ and js/ from the templates.
    setTemplate(QStringLiteral("gallery/js/sub/extra.js"), QStringLiteral("// nested"));
    generate();
    EXPECT_TRUE(exists(QStringLiteral("css/gallery.css")));
    EXPECT_TRUE(exists(QStringLiteral("js/gallery.js")));
    EXPECT_TRUE(exists(QStringLiteral("js/sub/extra.js")));

    // A second exhibition into the same folder is refused, and the first stays as it was.
    const QByteArray before = readBytes(params.folder + QStringLiteral("/index.html"));
    setTemplate(QStringLiteral("gallery/index.html"), QStringLiteral("changed {gallery-content}"));
    setTemplate(QStringLiteral("gallery/css/gallery.css"), QStringLiteral("changed"));
    // The refusal comes from the images subfolder that the first run already made.
    EXPECT_TRUE(messageOf().startsWith(QStringLiteral("Не удается создать папку ") + params.folder + QStringLiteral("/images")));
    EXPECT_EQ(readBytes(params.folder + QStringLiteral("/index.html")), before);
    EXPECT_NE(readText(params.folder + QStringLiteral("/css/gallery.css")), QStringLiteral("changed"));

    // One level is created; a folder whose parent is missing is not.
    params.folder = outPath(QStringLiteral("нет/такой"));
    // Only the last level of the path is created. When the parent is missing, the message names
    // both folders and the parent is not created either.
    EXPECT_EQ(messageOf(), QStringLiteral("Папка «%1» не найдена: папка «%2» не создана.").arg(outPath(QStringLiteral("нет")), params.folder));
    EXPECT_FALSE(QFileInfo::exists(outPath(QStringLiteral("нет"))));

    // A missing page template: the message names it and nothing is made.
    params.folder = outPath(QStringLiteral("новая"));
    // Removing a template makes the run fail before the output folder is created.
    QFile::remove(templates() + QStringLiteral("/gallery/single.html"));
    EXPECT_EQ(messageOf(), QStringLiteral("Не найдены файлы шаблона: ") + templates() + QStringLiteral("/gallery/single.html"));
    EXPECT_FALSE(QFileInfo::exists(params.folder));

    // A closed dataset (an empty selection) and a layout out of bounds are refused before writing.
    setTemplate(QStringLiteral("gallery/single.html"), kSingle);
    docs->close();
    // A closed dataset is refused with the dataset's own message.
    EXPECT_EQ(messageOf(), QStringLiteral("mySelect: набор данных закрыт"));
    docs->open();
    // Nine per row is outside the range the layout accepts, and a zero thumbnail height is outside
    // 1 to 10000. Neither run creates the folder.
    params.perRow = 9;
    EXPECT_TRUE(messageOf().contains(QStringLiteral("в ряд")));
    params.perRow = 4;
    params.thumbHeight = 0;
    EXPECT_TRUE(messageOf().contains(QStringLiteral("от 1 до 10000")));
    EXPECT_FALSE(QFileInfo::exists(params.folder));

    // A stored image that cannot be decoded stops the run with the decoder's error.
    params.thumbHeight = 20;
    // The bytes start like a JPEG but are not one, and thirty documents with good images follow so
    // the run reaches the broken one partway through.
    addImage(addDocument(QStringLiteral("Испорчен")), QByteArray("\xFF\xD8\xFF not really a JPEG", 24));
    addDocumentsWithImages(30);
    // The dataset is refreshed so the newly added documents are part of the generated selection.
    docs->refresh();
    const QString message = messageOf();
    EXPECT_NE(message, QStringLiteral("(no error)"));
    EXPECT_FALSE(message.isEmpty());
}

TEST_F(Exhibition, ADamagedOrEmptyImageIsNamedByItsDocumentsShelfMark)
{
    addDocumentsWithImages(5);
    // The broken document sits between two groups of five good ones, and its shelf-mark fields
    // make up the expected name in the error.
    const qint64 broken = addDocument(QVariantMap{{"caption", "Мост"}, {"fnum", "Р-7"}, {"onum", "2"}, {"dnum", "15"}, {"list", 3}});
    addDocumentsWithImages(5);
    openDocs();
    const struct
    {
        const char *what;
        std::function<void()> store;
        const char *says;
    } cases[] = {
        {"damaged", [&] { addImage(broken, QByteArray("\xFF\xD8\xFF not really a JPEG", 24)); }, "повреждено"},
        {"cut short", [&] { addImage(broken, jpegOf(400, 300).left(300)); }, "повреждено"},
        {"an empty image row", [&] {
             // A photo row with NULL image and thumbnail stands for an image that was never
             // stored, as opposed to a damaged one.
             db->MyServer.execute(QStringLiteral("INSERT INTO photos (doc_id, image, thumb) VALUES (%1, NULL, NULL)").arg(broken));
         }, "пустое"},
    };
    int run = 0;
    for (const auto &c : cases) {
        // The broken document's photo rows are cleared first, so each case holds only its own kind
        // of bad image.
        db->MyServer.execute(QStringLiteral("DELETE FROM photos WHERE doc_id = %1").arg(broken));
        c.store();
        params.folder = outPath(QStringLiteral("run%1").arg(++run));
        try {
            GenerateExhibition(*db, *docs, params);
            // Reaching this line means the broken image did not stop the run.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Error &e) {
            // The message names the document as fond, opis, delo and list followed by its caption
            // in guillemets, then says whether the image was damaged or empty.
            EXPECT_TRUE(e.message().contains(QStringLiteral("Ф.Р-7. Оп.2. Д.15. Л.3 «Мост»"))) << c.what << ": "
                                                                                            << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says))) << c.what << ": " << e.message().toStdString();
        }
    }
}

// Every link and picture of every generated page resolves to a file of the exhibition.
TEST_F(Exhibition, OurTemplatesGiveASiteWhoseLinksAllResolve)
{
    // The shipped gallery templates replace the compact test ones, so this test checks the real
    // site.
    copyTree(QStringLiteral(TALVIRA_SOURCE_DIR) + QStringLiteral("/templates/gallery"), templates() + QStringLiteral("/gallery"));
    const QList<qint64> ids = addDocumentsWithImages(9);
    // The odd document carries a quote, a tag and a newline; as the tenth of ten documents at 2 ×
    // 2 per page, it lands on index3.html.
    const qint64 odd = addDocument({{"caption", "Кавычки \" и <теги>"}, {"annotation", "строка 1\nстрока 2"}});
    addImage(odd, jpegOf(50, 70));
    params.perRow = 2;
    params.rowsPerPage = 2;
    openDocs();
    generate();

    int pages = 0, links = 0;
    QDirIterator it(params.folder, {QStringLiteral("*.html")}, QDir::Files);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString html = readText(file);
        ++pages;
        // Any {lowercase-name} left over means a placeholder that was not substituted.
        EXPECT_FALSE(html.contains(QRegularExpression(QStringLiteral(R"(\{[a-z-]+\})")))) << file.toStdString();
        EXPECT_FALSE(html.contains(QStringLiteral("<теги>"))) << "an unescaped caption in " << file.toStdString();
        // Targets containing '#' or ':' are skipped, which leaves out anchors and links with a
        // scheme. Every remaining relative href or src must exist under the exhibition folder.
        for (const QString &target : captures(html, QStringLiteral(R"re((?:href|src)="([^"#:]+)")re"))) {
            ++links;
            EXPECT_TRUE(QFileInfo::exists(params.folder + QLatin1Char('/') + target))
                << target.toStdString() << " in " << file.toStdString();
        }
    }
    // Ten documents at four per page make three list pages, plus ten document pages.
    EXPECT_EQ(pages, 3 + 10); // three list pages and one page per document
    EXPECT_GT(links, 10 * 4);
    const QString single = page(QString::number(odd) + QStringLiteral(".html"));
    EXPECT_TRUE(single.contains(QStringLiteral("Кавычки &quot; и &lt;теги&gt;")));
    EXPECT_TRUE(page(QStringLiteral("index3.html")).contains(QStringLiteral("title=\"Кавычки &quot; и &lt;теги&gt;\"")));
    Q_UNUSED(ids);
}
