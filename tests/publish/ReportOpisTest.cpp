/*
 * Runs the main window's inventory action end to end over a three-document sample catalogue in
 * fonds 5 and 6. The navigator tree or the main list's current document picks the fond and
 * inventory, a scripted save dialog answers the file name, and a LaunchRecorder catches what would
 * be started or opened. The tests check the save dialog's filter, the written HTML, and whether
 * the file goes to the word processor command or to the default application by URL.
 */
#include "ReportFixture.h"

#include "app/MainFrm.h"
#include "app/Navigator.h"
#include "store/SampleCatalogue.h"

#include <QAction>
#include <QApplication>
#include <QStandardItemModel>
#include <QTreeView>

using namespace publishtest;

namespace {

// Only the fond, inventory and file numbers and the caption are set.
sample::Document doc(const QString &f, const QString &o, const QString &d, const QString &caption)
{
    sample::Document x;
    x.fnum = f;
    x.onum = o;
    x.dnum = d;
    x.caption = caption;
    return x;
}

} // namespace

// "Печать фотоописи" from the main window: the navigator's position, the save dialog, the
// word processor.
class InventoryCommand : public ReportFixture
{
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        // The sample rows are inserted before the main window is created.
        sample::insertDocuments(db->MyServer, {doc("5", "1", "3", "Пятый фонд, первая опись"),
                                               doc("5", "2", "1", "Пятый фонд, вторая опись"),
                                               doc("6", "1", "1", "Шестой фонд")});
        window = testenv::shownMainWindow(*db);
    }
    void TearDown() override
    {
        // The window is released before the base TearDown releases the data module it was shown
        // over.
        window.reset();
        ReportFixture::TearDown();
    }
    // Walks the row path from the root, expanding each node on the way, and returns the last
    // index.
    QModelIndex node(std::initializer_list<int> path) const
    {
        QModelIndex i;
        for (int row : path) {
            i = window->navigator().model().index(row, 0, i);
            window->tvNavTree->expand(i);
        }
        return i;
    }

    std::unique_ptr<TMainFrm> window;
    LaunchRecorder launched;
};

TEST_F(InventoryCommand, WritesTheNavigatorsInventoryAndOpensItInWriter)
{
    window->tvNavTree->setCurrentIndex(node({0, 0, 1})); // Ф.5 / Оп.2
    ASSERT_EQ(window->CurrentOpis, QStringLiteral("2"));
    // With installedWriter set, findProgram answers for soffice, so the file should go to the word
    // processor.
    launched.installedWriter = QStringLiteral("/usr/bin/soffice");
    // The Word filter is chosen, but the answered name has no extension: the test expects ".doc"
    // to be added while the content stays HTML.
    dialogs.nextSelectedFilter = QStringLiteral("в формате MS Word (*.doc)");
    dialogs.answerFile(outPath(QStringLiteral("опись")));
    window->actOpis->trigger();

    const QString file = outPath(QStringLiteral("опись.doc"));
    ASSERT_FALSE(dialogs.calls().isEmpty()) << "the save dialog was not shown";
    EXPECT_EQ(dialogs.calls()[0].filter, QStringLiteral("в формате для Интернета (*.html);;в формате MS Word (*.doc)"));
    const QString text = readText(file);
    EXPECT_TRUE(text.startsWith(QStringLiteral("<!DOCTYPE html>"))) << "HTML whichever extension was chosen";
    EXPECT_TRUE(text.contains(QStringLiteral("<h1>Фонд 5. Опись № 2</h1>")));
    EXPECT_TRUE(text.contains(QStringLiteral("Пятый фонд, вторая опись")));
    EXPECT_FALSE(text.contains(QStringLiteral("Пятый фонд, первая опись")));
    // Opened through the word processor with --writer and not as a URL.
    EXPECT_EQ(launched.programs, QStringList{QStringLiteral("/usr/bin/soffice --writer ") + file});
    EXPECT_TRUE(launched.urls.isEmpty());
}

TEST_F(InventoryCommand, AtTheRootTheCurrentDocumentDecidesAndWithoutWriterTheDefaultApplicationOpens)
{
    // At the root there is no current fond, so the main list's current document, located below by
    // caption, gives fond 6, inventory 1.
    window->tvNavTree->setCurrentIndex(node({0}));
    ASSERT_TRUE(window->CurrentFond.isEmpty());
    db->myDocs.locate(QStringLiteral("caption"), QStringLiteral("Шестой фонд"));
    dialogs.answerFile(outPath(QStringLiteral("root")));
    window->actOpis->trigger();
    const QString file = outPath(QStringLiteral("root.html"));
    EXPECT_TRUE(readText(file).contains(QStringLiteral("<h1>Фонд 6. Опись № 1</h1>")));
    // No installedWriter here, so the file is opened by URL in the default application.
    EXPECT_EQ(launched.urls, QList<QUrl>{QUrl::fromLocalFile(file)});

    // A template without the table's place: told with its path, nothing opened.
    launched.urls.clear();
    // A template without {opis-content}: no file is written, nothing is opened, and the single
    // message names the template's path.
    setTemplate(QStringLiteral("opis/template.html"), QStringLiteral("<h1>{opis-header}</h1>"));
    dialogs.answerFile(outPath(QStringLiteral("broken.html")));
    window->actOpis->trigger();
    EXPECT_FALSE(QFileInfo::exists(outPath(QStringLiteral("broken.html"))));
    EXPECT_TRUE(launched.urls.isEmpty());
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].text.contains(templates() + QStringLiteral("/opis/template.html")));
}
