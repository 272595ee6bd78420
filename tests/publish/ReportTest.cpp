/*
 * Covers the report code at two levels. The pure helpers (list table, shelf mark, template
 * filling, HTML escaping) are compared with exact strings, with CRLF line ends and an open "<table
 * >" tag. The file-writing reports run through ReportFixture with replaced templates and are read
 * back as cp1251 text. The file tests also pin down failure: which errors throw, which return
 * false or a nonzero code, and that an existing output file survives a failed write.
 */
#include "ReportFixture.h"

#include "publish/Reports.h"
#include "store/Error.h"

#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

using namespace publishtest;

namespace {

// The opening and header row of a list without images; the expected strings show the header row is
// never closed with </tr>.
const QString kHeader = QStringLiteral("<table >\r\n<tr>\r\n<th>Ф.Оп.Д.</th><th>Заголовок</th><th>Дата</th><th>Аннотация</th>\r\n");

// The text of a PDF file, through poppler's pdftotext.
QString pdfText(const QString &path)
{
    // -layout keeps the page layout; the callers collapse whitespace with simplified() before
    // searching.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(ReportPieces, ListTableAndShelfMark)
{
    using namespace publish;
    // With no entries the table is the header row followed by the closing tag.
    EXPECT_EQ(documentListTable({}, false), kHeader + QStringLiteral("</table>\r\n"));
    EXPECT_EQ(documentListTable({}, true),
              QStringLiteral("<table >\r\n<tr>\r\n<th>Изображение</th><th>Ф.Оп.Д.</th><th>Заголовок</th><th>Дата</th>"
                             "<th>Аннотация</th>\r\n</table>\r\n"));

    // Every shelf mark keeps all four labels even when parts are empty: "12", "3", "45" and sheet
    // 6 give "Ф.12. Оп.3. Д.45. Л.6", and a null sheet leaves "Л." bare.
    const struct
    {
        const char *name;
        QString fnum, onum, dnum;
        QVariant list;
        QString expected;
    } marks[] = {
        {"all parts", "12", "3", "45", 6, "Ф.12. Оп.3. Д.45. Л.6"},
        {"letters kept", "Р-1", "1а", "2/3", 1, "Ф.Р-1. Оп.1а. Д.2/3. Л.1"},
        {"empty parts and no sheet", "", "", "", QVariant(), "Ф.. Оп.. Д.. Л."},
    };
    for (const auto &m : marks)
        EXPECT_EQ(shelfMarkText(m.fnum, m.onum, m.dnum, m.list), m.expected) << m.name;

    // The image cell's source is the entry id plus ".jpg" (7 gives "7.jpg"), the caption is
    // HTML-escaped, and an empty annotation still gets its own cell.
    ListEntry e;
    e.id = 7;
    e.fnum = QStringLiteral("12");
    e.onum = QStringLiteral("3");
    e.dnum = QStringLiteral("45");
    e.list = 6;
    e.caption = QStringLiteral("Вид \"Мост\" <b>&</b>");
    e.customDate = QStringLiteral("1905");
    EXPECT_EQ(documentListTable({e}, true),
              QStringLiteral("<table >\r\n<tr>\r\n<th>Изображение</th><th>Ф.Оп.Д.</th><th>Заголовок</th><th>Дата</th>"
                             "<th>Аннотация</th>\r\n<tr>\r\n<td><img src=\"7.jpg\" alt=\"\" /></td><td>Ф.12. Оп.3. Д.45. "
                             "Л.6</td><td>Вид &quot;Мост&quot; &lt;b&gt;&amp;&lt;/b&gt;</td><td>1905</td><td></td>\r\n"
                             "</tr>\r\n</table>\r\n"));
    // Until now hasThumb was left at its default, which the img cell in the expected string above
    // shows is true.
    e.hasThumb = false; // a document without an image keeps its row and an empty picture cell
    EXPECT_TRUE(documentListTable({e}, true).contains(QStringLiteral("<tr>\r\n<td></td><td>Ф.12.")));
}

TEST(ReportPieces, TemplatesAreFilledInOnePass)
{
    using publish::fillTemplate;
    // Each slot is a placeholder, its text and a flag; the cases show true fills every occurrence
    // and false only the first. Filling takes one pass, so placeholders inside an inserted text
    // stay as they are: "{list}" becomes "[T {title}]" and its inner {title} is not filled.
    const QList<publish::Slot> parts = {{QStringLiteral("{list}"), QStringLiteral("[T {title}]"), false},
                                        {QStringLiteral("{title}"), QStringLiteral("A{title}B"), true}};
    const struct
    {
        const char *name;
        QString templ, expected;
    } cases[] = {
        {"every title, first list", "{title}|{list}|{title}|{list}|{title}", "A{title}B|[T {title}]|A{title}B|{list}|A{title}B"},
        {"no list", "<p>{title}</p>", "<p>A{title}B</p>"},
        {"unknown and broken braces stay", "{x}{tit{title}le}{", "{x}{titA{title}Ble}{"},
        {"nothing to fill", "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fillTemplate(c.templ, parts), c.expected) << c.name;
}

TEST(ReportPieces, EscapingKeepsMarkupOutAndForeignCharactersReadable)
{
    // Only <, >, & and the double quote become entities; the single quote stays.
    EXPECT_EQ(publish::htmlEscape(QStringLiteral("a<b>&\"c\" 'd'")), QStringLiteral("a&lt;b&gt;&amp;&quot;c&quot; 'd'"));
    // Cyrillic letters and № exist in Windows-1251, so they are kept as they are.
    EXPECT_EQ(publish::htmlEscape(QStringLiteral("Ёж №5")), QStringLiteral("Ёж №5"));
    // Characters outside Windows-1251 survive as references instead of breaking the write.
    EXPECT_EQ(publish::htmlEscape(QStringLiteral("ž<") + QString::fromUcs4(U"\U0001F600")), QStringLiteral("&#382;&lt;&#128512;"));
}

TEST_F(ReportFixture, DocumentListFromTheTemplate)
{
    const qint64 id = addDocument({{"caption", "Мост"}, {"fnum", "12"}, {"onum", "3"}, {"dnum", "45"}, {"list", 6},
                                   {"custom_date", "1905"}, {"annotation", "Вид <с> берега"}});
    // {title} appears three times and {list} twice: every title is filled, and only the first
    // {list} becomes the table, so the second stays literal in the expected text.
    setTemplate(QStringLiteral("print/template.html"), QStringLiteral("<h1>{title}</h1>{list}<i>{title}</i>{list}{title}"));
    openDocs();
    const QString file = outPath(QStringLiteral("list.html"));
    // The title is escaped, and the "{title}" inside it is not filled again, which shows the
    // one-pass filling.
    ASSERT_TRUE(WriteDocumentList(*db, *docs, file, false, QStringLiteral("Подборка {title} & <друзья>")));
    const QString title = QStringLiteral("Подборка {title} &amp; &lt;друзья&gt;");
    EXPECT_EQ(readText(file),
              QStringLiteral("<h1>") + title + QStringLiteral("</h1>") + kHeader
                  + QStringLiteral("<tr>\r\n<td>Ф.12. Оп.3. Д.45. Л.6</td><td>Мост</td><td>1905</td><td>Вид &lt;с&gt; "
                                   "берега</td>\r\n</tr>\r\n</table>\r\n<i>")
                  + title + QStringLiteral("</i>{list}") + title);
    // After writing, the dataset is back on its first row.
    EXPECT_EQ(docs->recNo(), 0) << "the caller's current row stays";
    Q_UNUSED(id);

    // An open list without rows is the header alone; a template without {list} drops the table.
    docs->setFilterSQL(QStringLiteral("id < 0"));
    // The filter leaves the dataset open but without rows, unlike the closed dataset in the next
    // test.
    setTemplate(QStringLiteral("print/template.html"), QStringLiteral("{list}"));
    ASSERT_TRUE(WriteDocumentList(*db, *docs, file, false, QString()));
    // Bytes are compared here, so the file's encoding is checked as well as its text.
    EXPECT_EQ(readBytes(file), cp1251::encode(kHeader + QStringLiteral("</table>\r\n")));
    setTemplate(QStringLiteral("print/template.html"), QStringLiteral("<p>{title}</p>"));
    ASSERT_TRUE(WriteDocumentList(*db, *docs, file, false, QStringLiteral("T")));
    // A template without {list} leaves the table out of the file.
    EXPECT_EQ(readText(file), QStringLiteral("<p>T</p>"));
}

TEST_F(ReportFixture, MissingTemplateClosedListAndUnwritableFileLeaveTheOldFile)
{
    addDocument(QStringLiteral("Мост"));
    const QString file = outPath(QStringLiteral("list.html"));
    writeText(file, QStringLiteral("old"));

    // A closed dataset (an empty selection) is an error, not an empty list.
    EXPECT_THROW(WriteDocumentList(*db, *docs, file, false, QString()), Error);
    EXPECT_EQ(readText(file), QStringLiteral("old"));

    openDocs();
    // A missing template makes the call return false instead of throwing. The old list stays, and
    // with images requested no thumbnail is written either: "1.jpg" would belong to the document
    // with id 1.
    QFile::remove(templates() + QStringLiteral("/print/template.html"));
    EXPECT_FALSE(WriteDocumentList(*db, *docs, file, true, QString()));
    EXPECT_EQ(readText(file), QStringLiteral("old"));
    EXPECT_FALSE(QFileInfo::exists(outPath(QStringLiteral("1.jpg"))));

    setTemplate(QStringLiteral("print/template.html"), QStringLiteral("{list}"));
    try {
        // A path inside a folder that does not exist must throw an Error whose message names that
        // path.
        WriteDocumentList(*db, *docs, outPath(QStringLiteral("no/such/folder/list.html")), false, QString());
        ADD_FAILURE() << "an unwritable file must raise";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(outPath(QStringLiteral("no/such/folder/list.html")))) << e.what();
    }
}

TEST_F(ReportFixture, ThumbnailsAreWrittenBesideTheList)
{
    const qint64 first = addDocument(QStringLiteral("С картинкой"));
    // The stored thumbnails are smaller than the images, and their sizes are read back below, so
    // the file written is the stored thumb and not the image.
    addImage(first, jpegOf(400, 300), jpegOf(360, 270));
    const qint64 bare = addDocument(QStringLiteral("Без картинки"));
    const qint64 last = addDocument(QStringLiteral("Ещё одна"));
    addImage(last, jpegOf(300, 400), jpegOf(210, 280));
    setTemplate(QStringLiteral("print/template.html"), QStringLiteral("{list}"));
    openDocs();
    const QString stale = outPath(QString::number(first) + QStringLiteral(".jpg"));
    // A stale file already has the first thumbnail's name; the test expects it to be overwritten.
    writeText(stale, QStringLiteral("not a picture"));

    ASSERT_TRUE(WriteDocumentList(*db, *docs, outPath(QStringLiteral("list.html")), true, QString()));
    EXPECT_EQ(images::readImageFile(stale).size(), QSize(360, 270)) << "the stored thumbnail's size, overwritten";
    EXPECT_EQ(images::readImageFile(outPath(QString::number(last) + QStringLiteral(".jpg"))).size(), QSize(210, 280));
    EXPECT_FALSE(QFileInfo::exists(outPath(QString::number(bare) + QStringLiteral(".jpg"))));

    const QString html = readText(outPath(QStringLiteral("list.html")));
    EXPECT_EQ(captures(html, QStringLiteral("<img src=\"([^\"]+)\"")),
              (QStringList{QString::number(first) + ".jpg", QString::number(last) + ".jpg"}));
    // Four rows: the header and three documents, the one without an image included.
    EXPECT_EQ(html.count(QStringLiteral("<tr>")), 4) << "header and three rows, the bare one included";
    // The bare document's shelf mark has all parts empty, and its image cell is empty.
    EXPECT_TRUE(html.contains(QStringLiteral("<tr>\r\n<td></td><td>Ф.. Оп.. Д.. Л.</td><td>Без картинки</td>")));
}

TEST_F(ReportFixture, InventoryOfOneFondAndInventory)
{
    // All rows share the author, date, place and notes; the notes check escaping in the inventory
    // table.
    const auto add = [&](const char *f, const char *o, const char *d, int unitId, const char *caption) {
        addDocument({{"fnum", f}, {"onum", o}, {"dnum", d}, {"unit_id", unitId}, {"caption", caption},
                     {"author", "Автор"}, {"custom_date", "1912"}, {"location", "Место"}, {"notes", "<прим>"}});
    };
    add("7", "2", "10", 10, "десятое");
    add("7", "2", "2", 2, "второе");
    add("7", "2", "2а", 2, "второе-а");
    add("7", "1", "1", 1, "другая опись");
    add("8", "2", "1", 1, "другой фонд");
    const QString file = outPath(QStringLiteral("opis.doc"));

    // 0 means success; only fond 7, inventory 2 is listed, which leaves out both the other
    // inventory and the other fond.
    ASSERT_EQ(WriteInventory(*db, QStringLiteral("7"), QStringLiteral("2"), file), 0);
    const QString text = readText(file); // the real template
    EXPECT_TRUE(text.contains(QStringLiteral("<h1>Фонд 7. Опись № 2</h1>")));
    // The files come out as 2, 2а, 10. In plain text order "10" would come before "2", so the
    // order is not a text sort of dnum; 2 and 2а share unit 2.
    EXPECT_EQ(captures(text, QStringLiteral("<tr>\r\n<td>([^<]*)</td>")), (QStringList{"2", "2а", "10"}));
    EXPECT_TRUE(text.contains(QStringLiteral("<tr>\r\n<td>2</td><td>второе</td><td>Автор</td><td>1912</td><td>Место</td>"
                                             "<td>&lt;прим&gt;</td>\r\n</tr>\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("<th>№&nbsp;ед.хр.</th><th>Заголовок</th><th>Автор съёмки</th><th>Дата</th>"
                                             "<th>Место съёмки</th><th>Примечания</th>")));

    // Without a fond or inventory, those of the main list's current document.
    db->myDocs.setFilterSQL(QStringLiteral("caption = 'другая опись'"));
    db->myDocs.open();
    // This template has no {opis-header}, so no heading is written.
    setTemplate(QStringLiteral("opis/template.html"), QStringLiteral("[{opis-content}]"));
    ASSERT_EQ(WriteInventory(*db, QString(), QStringLiteral("2"), file), 0);
    EXPECT_EQ(readText(file), QStringLiteral("[") + publish::inventoryTable({{"1", "другая опись", "Автор", "1912", "Место", "<прим>"}})
                                  + QStringLiteral("]"))
        << "no heading without {opis-header}";

    // The result codes: 1 when the template file is missing, 2 when it lacks {opis-content}. In
    // neither case is the target written.
    const struct
    {
        const char *name;
        std::optional<QString> templ;
        int result;
    } broken[] = {{"no {opis-content}", QStringLiteral("{opis-header} only"), 2}, {"no template", std::nullopt, 1}};
    for (const auto &b : broken) {
        const QString target = outPath(QStringLiteral("broken.html"));
        // The template is removed on every round so that the no-template case really has none.
        QFile::remove(templates() + QStringLiteral("/opis/template.html"));
        if (b.templ)
            setTemplate(QStringLiteral("opis/template.html"), *b.templ);
        EXPECT_EQ(WriteInventory(*db, QStringLiteral("7"), QStringLiteral("2"), target), b.result) << b.name;
        EXPECT_FALSE(QFileInfo::exists(target)) << b.name;
    }
}

TEST_F(ReportFixture, PrintedListReachesThePrinter)
{
    addDocument({{"caption", "Пристань на Волге"}, {"fnum", "3"}, {"onum", "1"}, {"dnum", "9"}, {"list", 2}});
    openDocs();
    const QString pdf = outPath(QStringLiteral("list.pdf"));
    // Printing goes to a PDF file that pdfText reads back.
    dialogs.preparePrinter = [&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    };
    dialogs.answerPrinter(true);
    publish::PrintDocumentList(nullptr, *db, *docs, QStringLiteral("Волжская подборка"));
    ASSERT_TRUE(QFileInfo::exists(pdf));
    const QString text = pdfText(pdf).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Волжская подборка"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Пристань на Волге"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Ф.3. Оп.1. Д.9. Л.2"))) << text.toStdString();

    // Cancelled: nothing printed. No template: told, and no printer dialog at all.
    QFile::remove(pdf);
    // Cancelling the printer dialog prints nothing, so the PDF removed above must not come back.
    dialogs.answerPrinter(false);
    publish::PrintDocumentList(nullptr, *db, *docs, QString());
    EXPECT_FALSE(QFileInfo::exists(pdf));
    dialogs.clear();
    QFile::remove(templates() + QStringLiteral("/print/template.html"));
    // Without a template the only dialog is a message naming the template's path; no printer
    // dialog is shown.
    publish::PrintDocumentList(nullptr, *db, *docs, QString());
    ASSERT_EQ(dialogs.calls().size(), 1);
    EXPECT_EQ(dialogs.calls()[0].kind, QStringLiteral("message"));
    EXPECT_TRUE(dialogs.calls()[0].text.contains(templates() + QStringLiteral("/print/template.html")));
}

TEST_F(ReportFixture, SavedListGetsItsExtensionAndIsOpened)
{
    addDocument(QStringLiteral("Мост"));
    openDocs();
    LaunchRecorder launched;
    QStringList statuses;
    dialogs.answerFile(outPath(QStringLiteral("Моя подборка")));
    // The status callback gets the two messages in order, before and after the thumbnails are
    // written; the answered name gets ".html" added.
    const QString file = publish::SaveDocumentList(nullptr, *db, *docs, true, QStringLiteral("Моя/подборка"),
                                                   [&](const QString &s) { statuses << s; });
    EXPECT_EQ(file, outPath(QStringLiteral("Моя подборка.html")));
    EXPECT_TRUE(readText(file).contains(QStringLiteral("<th>Изображение</th>")));
    EXPECT_EQ(launched.urls, QList<QUrl>{QUrl::fromLocalFile(file)});
    EXPECT_EQ(statuses, (QStringList{"Идёт выгрузка изображений, пожалуйста подождите", "Выгрузка изображений завершена!"}));
    // The slash in the title becomes an underscore in the name the save dialog suggests.
    EXPECT_EQ(dialogs.calls()[0].preset, QStringLiteral("Моя_подборка"));
    EXPECT_EQ(dialogs.calls()[0].filter, QStringLiteral("Документы HTML (*.html)"));

    // A missing template is told with its path and nothing stale is opened.
    launched.urls.clear();
    dialogs.clear();
    QFile::remove(templates() + QStringLiteral("/print/template.html"));
    dialogs.answerFile(file);
    // A missing template gives an empty result, and the file written earlier is not opened.
    EXPECT_TRUE(publish::SaveDocumentList(nullptr, *db, *docs, false, QString()).isEmpty());
    EXPECT_TRUE(launched.urls.isEmpty());
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].text.contains(templates() + QStringLiteral("/print/template.html")));
}
