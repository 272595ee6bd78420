// The pictures of the help pages, shot from the real windows over the sample archive, so that
// they show the windows as they are. Not a test: tools/help-pictures.sh runs it and writes
// help/img/*.png (or the folder TALVIRA_HELP_PICTURES names).
#include "ScriptedDialogs.h"
#include "TestEnv.h"

#include "admin/forms/SetupForm.h"
#include "intake/forms/ImportForm.h"
#include "publish/forms/GalleryForm.h"
#include "publish/forms/SelectionForm.h"
#include "sample/ArchiveSample.h"
#include "store/DBMod.h"
#include "viewer/forms/ImageView.h"
#include "viewer/forms/PreviewFrm.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString pictureFolder()
{
    const QString chosen = qEnvironmentVariable("TALVIRA_HELP_PICTURES");
    return chosen.isEmpty() ? QStringLiteral(TALVIRA_SOURCE_DIR "/help/img") : chosen;
}

void shoot(QWidget &window, const QString &name, QSize size = {})
{
    if (size.isValid())
        window.resize(size);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(200);
    QApplication::processEvents();
    const QString path = QDir(pictureFolder()).filePath(name + QStringLiteral(".png"));
    ASSERT_TRUE(window.grab().save(path)) << path.toStdString();
    window.hide();
}

TEST(HelpPictures, DISABLED_ShotFromTheRealWindows)
{
    QDir().mkpath(pictureFolder());
    ScriptedDialogs dialogs;
    auto db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("pictures")));
    ASSERT_GT(sample::fillArchiveSample(db->MyServer), 0);
    db->myDocs.setSortField(QStringLiteral("id"));
    db->myDocs.open();

    TSelectionForm selection(db.get());
    selection.AddToSelection(QStringLiteral("3, 5, 8, 13, 21, 34, 40"));
    shoot(selection, QStringLiteral("selection"), {660, 330});

    TPreviewFrm viewer;
    viewer.setDataModule(*db);
    db->myDocs.setRecNo(4);
    viewer.setBrowsedList(db->myDocs, false);
    viewer.resize(800, 560);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer));
    for (int i = 0; i < 100 && viewer.showsStandIn(); ++i)
        QTest::qWait(20);
    shoot(viewer, QStringLiteral("viewer"));

    TImportForm import(nullptr, db.get());
    import.edFolder->setText(QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/Сканы/Ф.12 Оп.3")));
    shoot(import, QStringLiteral("import"), {640, 420});

    TGalleryForm gallery;
    shoot(gallery, QStringLiteral("gallery"));

    TSetupForm setup;
    setup.setDataModule(*db);
    shoot(setup, QStringLiteral("setup"));
}

} // namespace
