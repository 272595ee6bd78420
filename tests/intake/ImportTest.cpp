/*
 * Tests the file import: listing image files, turning one file into a document whose shelf mark
 * and title come from its name, refusing a file without leaving rows, undoing the document when
 * its image cannot be stored, and settling a killed import's leftovers on the next run. The Import
 * fixture builds on ImportFixture's temporary folder, catalogue and file helpers. It adds a
 * listing helper that checks each listed path and makes it relative, and two row counts.
 */
#include "ImportFixture.h"

#include "intake/Import.h"
#include "store/Error.h"

#include <QFile>

namespace {

class Import : public ImportFixture
{
protected:
    // Checks that ListImageFiles gives each path under the temporary folder, then makes it
    // relative so the expected lists read as short names.
    QStringList listed(bool recursive)
    {
        QStringList files;
        ListImageFiles(tmp.path(), files, recursive);
        for (QString &f : files) {
            EXPECT_TRUE(f.startsWith(tmp.path() + QLatin1Char('/'))) << f.toStdString();
            f = folder.relativeFilePath(f);
        }
        return files;
    }
    int documents() { return count(QStringLiteral("SELECT COUNT(*) FROM documents")); }
    int photos() { return count(QStringLiteral("SELECT COUNT(*) FROM photos")); }
};

} // namespace

// Hidden files are listed, while .png, .txt and names without an extension are not. A folder named
// like an image is entered but never listed itself, and the link is not followed.
TEST_F(Import, ListingTakesImageExtensionsInAnyCaseInNameOrderAndSubfoldersInPlace)
{
    for (const char *name : {"a.JPG", "b.jpeg", "c.TIF", "d.png", "e.tiff", "noext", ".hidden.jpg", "Z.jpg", "y.jpg",
                             "notes.txt", "sub/f.jpg", "folder.jpg/g.jpg"})
        plainFile(QString::fromUtf8(name));
    // A link back up the tree would loop for ever if it were followed.
    ASSERT_TRUE(QFile::link(tmp.path(), path(QStringLiteral("loop"))));
    // The order ignores case, so y comes before Z, and files in subfolders sit where their
    // relative path sorts.
    EXPECT_EQ(listed(true), QStringList({".hidden.jpg", "a.JPG", "b.jpeg", "c.TIF", "e.tiff", "folder.jpg/g.jpg",
                                         "sub/f.jpg", "y.jpg", "Z.jpg"}));
    // Without recursion the subfolders' files drop out and the order stays the same.
    EXPECT_EQ(listed(false), QStringList({".hidden.jpg", "a.JPG", "b.jpeg", "c.TIF", "e.tiff", "y.jpg", "Z.jpg"}));
}

TEST_F(Import, NewDocumentFromFileTakesShelfMarkAndTitleFromTheNameAndKeepsTheImage)
{
    const QString file = imageFile(QStringLiteral("Ф.12.Оп.3.Д.45.Л.2.Парад на площади.jpg"));
    NewDocumentFromFile(*db, file, QStringLiteral("3.4.;2.;"));
    EXPECT_EQ(db->myDocs.state(), store::DatasetState::Browse);
    const QString id = db->myDocs.value(QStringLiteral("id")).toString();
    // Ф.12 Оп.3 Д.45 Л.2 fill fnum, onum, dnum and list. The rest of the name becomes the caption
    // with ". " added. The topic list is kept as given, and fond_id and unit_id follow fnum and
    // dnum.
    EXPECT_EQ(text(QStringLiteral("SELECT CONCAT_WS('|', fnum, onum, dnum, list, caption, file, media_type, side, "
                                  "date_func, create_date, topic_list, fond_id, unit_id) FROM documents WHERE id = ")
                   + id),
              QStringLiteral("12|3|45|2|Парад на площади. |1|1|1|N|2025-03-14|3.4.;2.;|12|45"));
    store::Result r = db->MyServer.query(QStringLiteral("SELECT image, thumb FROM photos WHERE doc_id = ") + id);
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.bytes(0), fixtures::readFile(file)); // ".jpg" is kept byte for byte
    // The thumbnail comes out as JPEG.
    EXPECT_EQ(images::detectFormat(r.bytes(1)), images::ImageFileFormat::Jpeg);

    // Without topics the column stays unset.
    NewDocumentFromFile(*db, imageFile(QStringLiteral("Парад.tif")));
    // CONCAT_WS skips NULLs, so the six fields here show that the shelf-mark fields and the
    // caption are empty strings, list is 1 and only topic_list is NULL.
    EXPECT_EQ(text(QStringLiteral("SELECT CONCAT_WS('|', fnum, onum, dnum, list, caption, IFNULL(topic_list, 'NULL')) "
                                  "FROM documents WHERE id = ")
                   + db->myDocs.value(QStringLiteral("id")).toString()),
              QStringLiteral("|||1||NULL"));
    EXPECT_EQ(halfDocuments(), 0);
}

// One accepted file gives the baseline of one document and one photo. Each refused case must leave
// both counts, the dataset's record count and its Browse state exactly as they were.
TEST_F(Import, ARefusedFileLeavesNothingAndTheListAsItWas)
{
    imageFile(QStringLiteral("Ф.1.Д.1.Л.1.jpg"));
    NewDocumentFromFile(*db, path(QStringLiteral("Ф.1.Д.1.Л.1.jpg")));
    const int rows = db->myDocs.recordCount();
    struct Case
    {
        QString file;
        QString inMessage;
    } cases[] = {
        {plainFile(QStringLiteral("Ф.1.Д.1.Л.2.Повреждён.jpg"), QByteArray("\xFF\xD8\xFF\xE0 broken", 12)),
         QStringLiteral("Повреждён")},
        {imageFile(QStringLiteral("Ф.1.Д.1.Л.3.Снеговик ☃.jpg")), QStringLiteral("☃")},
        {imageFile(QStringLiteral("Ф.1.Д.1.Л.4.Дом 山.tif")), QStringLiteral("山")},
        {imageFile(QStringLiteral("Вид.Москва.Д")), QStringLiteral("Д")},
    };
    // Every refusal must throw an Error whose message names the part of the file that caused it,
    // such as the character or the title.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        try {
            NewDocumentFromFile(*db, c.file);
            ADD_FAILURE() << "accepted";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains(c.inMessage)) << e.message().toStdString();
        }
        EXPECT_EQ(documents(), 1);
        EXPECT_EQ(photos(), 1);
        EXPECT_EQ(db->myDocs.recordCount(), rows);
        EXPECT_EQ(db->myDocs.state(), store::DatasetState::Browse);
    }
}

TEST_F(Import, AnImageThatCannotBeSavedTakesItsNewDocumentAway)
{
    // The trigger makes every insert into photos fail, so the document row written before it must
    // be undone as well.
    db->MyServer.execute(QStringLiteral("CREATE TRIGGER photos_full BEFORE INSERT ON photos FOR EACH ROW "
                                        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Диск переполнен'"));
    EXPECT_THROW(NewDocumentFromFile(*db, imageFile(QStringLiteral("Ф.1.Д.1.Л.1.jpg"))), Error);
    EXPECT_EQ(documents(), 0);
    EXPECT_EQ(db->myDocs.recordCount(), 0);
    EXPECT_EQ(db->myDocs.state(), store::DatasetState::Browse);

    // With the trigger gone, the same file imports and leaves no half-made document.
    db->MyServer.execute(QStringLiteral("DROP TRIGGER photos_full"));
    NewDocumentFromFile(*db, path(QStringLiteral("Ф.1.Д.1.Л.1.jpg")));
    EXPECT_EQ(documents(), 1);
    EXPECT_EQ(halfDocuments(), 0);
}

TEST_F(Import, WhatAKilledImportLeftIsSettledByTheNextRun)
{
    // As a kill leaves them: a marked row without its image (killed in between) and a marked row
    // with it (killed before the run's end cleared the marks).
    db->MyServer.execute(QStringLiteral("INSERT INTO documents (id, fnum, file) VALUES (50, 'A', -1), (51, 'B', -1), "
                                        "(52, 'C', NULL), (53, 'D', 1)"));
    db->MyServer.execute(QStringLiteral("INSERT INTO photos (doc_id, image, thumb) VALUES (51, 'x', 'y'), (53, 'x', 'y')"));
    imageFile(QStringLiteral("Ф.9.Д.1.Л.1.jpg"));
    QStringList log;
    images::ImportProgress progress;
    progress.log = [&log](const QString &line) { log << line; };
    const images::ImportResult result = images::RunImport(*db, tmp.path(), true, QString(), progress);
    // Only the single file in the folder is imported.
    EXPECT_EQ(result.imported, 1);
    // The unfinished one goes; the whole one is finished; those made in the card without an image stay.
    EXPECT_EQ(text(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(fnum, IFNULL(file, '-')) ORDER BY id) FROM documents")),
              QStringLiteral("B1,C-,D1,91"));
    // The photos are those of 51, 53 and the new document.
    EXPECT_EQ(photos(), 3);
    EXPECT_TRUE(log.contains(QStringLiteral("Удалены незавершённые документы прерванного импорта: 1")))
        << log.join(QLatin1Char('\n')).toStdString();
}
