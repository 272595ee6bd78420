// The sample archive, written into a fresh catalogue of the test server and read back as the
// program reads it.
#include "TestEnv.h"

#include "images/ImageCodec.h"
#include "sample/ArchiveSample.h"
#include "store/TopicStore.h"

#include <QDir>

#include <ostream>

#include <gtest/gtest.h>

namespace {

// Returns the first column of the first row, or -1 when there is no row, so an empty result fails
// the checks instead of reading as zero.
qint64 count(store::Connection &c, const QString &sql)
{
    store::Result r = c.query(sql);
    return r.next() ? r.integer(0) : -1;
}

// needsPackage marks a folder whose pictures come from an installed package that may be absent.
struct Source
{
    const char *name;
    QString folder;
    bool needsPackage;
};

// gtest prints a parameter through this overload, so failure output shows the source's name.
void PrintTo(const Source &source, std::ostream *os) { *os << source.name; }

class ArchiveSample : public ::testing::TestWithParam<Source>
{
};

} // namespace

TEST_P(ArchiveSample, LooksLikeAnArchiveAndEveryPictureDecodes)
{
    const Source source = GetParam();
    // A folder from a package with no .jpg in it skips the test rather than failing it.
    if (source.needsPackage && QDir(source.folder).entryList({QStringLiteral("*.jpg")}).isEmpty())
        GTEST_SKIP() << "mate-backgrounds is not installed";
    const QString name = testenv::uniqueDatabaseName(QStringLiteral("arch"));
    testenv::createCatalogue(name);
    auto c = testenv::connect(name);
    // The number of documents written is returned and checked against the table itself.
    const int written = sample::fillArchiveSample(*c, source.folder);

    EXPECT_EQ(count(*c, QStringLiteral("SELECT COUNT(*) FROM documents")), written);
    EXPECT_GE(written, 36);
    EXPECT_GE(count(*c, QStringLiteral("SELECT COUNT(DISTINCT fnum) FROM documents")), 4);
    EXPECT_GE(count(*c, QStringLiteral("SELECT COUNT(DISTINCT media_type) FROM documents")), 4);
    // No document may lack an annotation or an author (empty or NULL), or have an empty caption.
    EXPECT_EQ(count(*c, QStringLiteral("SELECT COUNT(*) FROM documents WHERE annotation = '' OR annotation IS NULL "
                                       "OR author = '' OR author IS NULL OR caption = ''")),
              0);

    // Every kind of date: exact, month and year, inexact text, not established.
    const QList<std::pair<const char *, QString>> dateKinds = {
        {"exact", QStringLiteral("date_func = '=' AND day IS NOT NULL AND date IS NOT NULL")},
        {"month", QStringLiteral("date_func = '=' AND month IS NOT NULL AND day IS NULL AND custom_date LIKE '% %'")},
        {"year", QStringLiteral("date_func = '=' AND month IS NULL AND custom_date LIKE CONCAT(year, '%')")},
        {"inexact", QStringLiteral("date_func = '!' AND custom_date <> '' AND year IS NULL")},
        {"not established", QStringLiteral("date_func = 'N' AND custom_date = ''")},
    };
    // Each kind of date must appear in at least two documents.
    for (const auto &[kind, condition] : dateKinds)
        EXPECT_GE(count(*c, QStringLiteral("SELECT COUNT(*) FROM documents WHERE ") + condition), 2) << kind;

    // Topics: every entry of every list names a topic of the tree, two levels below the root.
    store::Result lists = c->query(QStringLiteral("SELECT topic_list FROM documents"));
    int entries = 0;
    while (lists.next()) {
        const QStringList paths = topics::TopicListEntries(lists.text(0));
        EXPECT_FALSE(paths.isEmpty());
        for (const QString &path : paths) {
            ++entries;
            const QStringList ids = path.split(QLatin1Char('.'), Qt::SkipEmptyParts);
            // A path must split on '.' into exactly two ids. ASSERT stops the test here, because
            // ids[1] is read next.
            ASSERT_EQ(ids.size(), 2) << path.toStdString();
            // The count is 1 only when the second id's parent is the first id and that parent
            // itself has a parent_id other than 0.
            EXPECT_EQ(count(*c, QStringLiteral("SELECT COUNT(*) FROM topics t JOIN topics p ON p.id = t.parent_id "
                                               "WHERE t.id = %1 AND p.id = %2 AND p.parent_id <> 0")
                                    .arg(ids[1], ids[0])),
                      1)
                << path.toStdString();
        }
    }
    // More entries than documents means at least one document lists several topics.
    EXPECT_GT(entries, written);

    // Publications belong to documents that exist.
    EXPECT_GE(count(*c, QStringLiteral("SELECT COUNT(*) FROM publications p JOIN documents d ON d.id = p.doc_id")), 3);
    // The two counts are equal only if every publication joins an existing document.
    EXPECT_EQ(count(*c, QStringLiteral("SELECT COUNT(*) FROM publications")),
              count(*c, QStringLiteral("SELECT COUNT(*) FROM publications p JOIN documents d ON d.id = p.doc_id")));

    // Pictures: whole prints and thumbnails that the program's own decoders read.
    store::Result photos = c->query(QStringLiteral("SELECT doc_id, image, thumb FROM photos"));
    int pictures = 0;
    while (photos.next()) {
        ++pictures;
        const QImage image = images::decodeImage(photos.bytes(1));
        const QImage thumb = images::decodeImage(photos.bytes(2));
        // ASSERT stops at an undecodable picture, before its sizes are read.
        ASSERT_FALSE(image.isNull()) << "document " << photos.integer(0);
        ASSERT_FALSE(thumb.isNull()) << "document " << photos.integer(0);
        // A whole print is at least 1000 px on its long side, and its thumbnail is narrower.
        EXPECT_GE(std::max(image.width(), image.height()), 1000);
        EXPECT_LT(thumb.width(), image.width());
    }
    EXPECT_GE(pictures, 10);

    // The list opens on a document with a picture, so the first look shows one.
    EXPECT_EQ(count(*c, QStringLiteral("SELECT COUNT(*) FROM photos WHERE doc_id = "
                                       "(SELECT id FROM documents ORDER BY fond_id, fnum, id LIMIT 1)")),
              1);
}

// The suite runs on the installed photo folder and on a folder that does not exist. The lambda
// names each instance after its source.
INSTANTIATE_TEST_SUITE_P(Sources, ArchiveSample,
                         ::testing::Values(Source{"Photographs", sample::defaultPhotoFolder(), true},
                                           Source{"DrawnWhenThePhotographsAreMissing",
                                                  QStringLiteral("/nonexistent-photo-folder"), false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ArchiveSamplePrint, IsAnAgedSepiaPrintOnAPaperMount)
{
    QImage green(600, 400, QImage::Format_RGB32);
    green.fill(QColor(20, 200, 40));
    const QImage print = sample::agedPrint(green, 900, 7);
    // A 600 × 400 picture comes out at 900 on its long side. With the mount, the ratio may move by
    // up to 0.1 from 1.5.
    EXPECT_EQ(std::max(print.width(), print.height()), 900);
    EXPECT_NEAR(double(print.width()) / print.height(), 1.5, 0.1);
    // The mount's corner is paper; the middle is toned warm (red over blue), whatever the colour was.
    EXPECT_EQ(print.pixelColor(10, 10), QColor(0xee, 0xe5, 0xcf));
    const QColor middle = print.pixelColor(print.width() / 2, print.height() / 2);
    EXPECT_GT(middle.red(), middle.blue() + 20);
    EXPECT_GE(middle.red(), middle.green());
    // With seed 7 twice, the two results must be equal pixel for pixel.
    EXPECT_EQ(sample::agedPrint(green, 900, 7), print); // the same seed, the same grain
}
