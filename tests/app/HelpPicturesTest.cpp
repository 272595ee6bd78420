// The pictures of the help pages, shot from the real windows over the sample archive, so that
// they show the windows as they are. Not a test: tools/help-pictures.sh runs it and writes
// help/img/*.png (or the folder TALVIRA_HELP_PICTURES names).
#include "ScriptedDialogs.h"
#include "TestEnv.h"

#include "admin/Backup.h"
#include "admin/Restore.h"
#include "admin/forms/CataloguesFrm.h"
#include "admin/forms/SetupForm.h"
#include "intake/forms/ImportForm.h"
#include "publish/forms/GalleryForm.h"
#include "publish/forms/SelectionForm.h"
#include "sample/ArchiveSample.h"
#include "store/Connection.h"
#include "store/DBMod.h"
#include "store/JobControl.h"
#include "ui/ProgressFrm.h"
#include "viewer/forms/ImageView.h"
#include "viewer/forms/PreviewFrm.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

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
    // The catalogue under the name a first installation gives it: the catalogues window shows it.
    auto db = testenv::makeDataModule(QStringLiteral("talvira"));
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

    // The progress window of a backup, some way into it.
    TProgressFrm progress(db->ProgramDir);
    progress.runInSlices(QStringLiteral("Резервное копирование"),
                         QStringLiteral("Пожалуйста дождитесь завершения процесса создания резервной копии.\r\n"
                                        "Процесс может занять несколько минут."),
                         [&](store::JobControl &job) {
                             job.setTotal(100);
                             for (int done = 0; done <= 40; done += 10) {
                                 QThread::msleep(60); // the window shows the count at most every 50 ms
                                 job.advance(done);
                             }
                             QTest::qWait(200);
                             const QString path = QDir(pictureFolder()).filePath(QStringLiteral("progress.png"));
                             ASSERT_TRUE(progress.grab().save(path)) << path.toStdString();
                         });

    // The catalogues window after a restore: the catalogue in use and the restored one, chosen.
    QTemporaryDir work;
    const QString copy = work.filePath(QStringLiteral("talvira.sql"));
    admin::backupToFile(db->MyServer.params(), copy);
    const QString restored = admin::restoreBackup(db->MyServer.params(), copy);
    TCataloguesFrm catalogues(db->MyServer, db->ProgramDir);
    for (int row = 0; row < catalogues.grCatalogues->rowCount(); ++row)
        if (catalogues.grCatalogues->item(row, 0)->data(Qt::UserRole).toString() == restored)
            catalogues.grCatalogues->selectRow(row);
    shoot(catalogues, QStringLiteral("catalogues"));
}

} // namespace
