/*
 * Wires up the main window's two commands that make documents from image files. For a single file,
 * the file dialog comes first. Then a wait notice is shown while images::FinishImports and
 * NewDocumentFromFile run, and then the modal card opens. Rejecting the card deletes the new
 * document again; accepting it moves the fonds navigator to the document's unit. A folder import
 * runs the import dialog with the topic chooser and keeps the grid from repainting during the run,
 * then refills the navigator if anything was imported.
 */
#include "app/ImportCommands.h"

#include "app/MainFrm.h"
#include "app/Navigator.h"
#include "card/forms/TopicFrm.h"
#include "card/forms/UnitFrm.h"
#include "intake/Import.h"
#include "images/ImageStore.h"
#include "intake/forms/ImportForm.h"
#include "store/DBMod.h"
#include "ui/Dialogs.h"
#include "ui/ErrorDisplay.h"
#include "ui/PlzWaitFrm.h"
#include "ui/Shared.h"

#include <QAction>
#include <QLineEdit>
#include <QTableView>

#include <memory>

void connectImportCommands(TMainFrm &main, TUnitFrm &card)
{
    // The card is the connection's context object, so the connection ends if the card is destroyed
    // before the action.
    QObject::connect(main.actNewFile, &QAction::triggered, &card,
                     guarded([&main, &card] { actNewFileExecute(main, card); }));
    QObject::connect(main.actImport, &QAction::triggered, &main, guarded([&main] { actImportExecute(main); }));
}

void actNewFileExecute(TMainFrm &main, TUnitFrm &card)
{
    TDBMod &db = card.dataModule();
    const QString file = Dialogs::instance().openImageFile(&main, QStringLiteral("Открыть"),
                                                           images::qtFileFilter(images::photoFilterText()),
                                                           TImportForm::kHelpTopic, db.ProgramDir);
    // An empty name ends the command before anything is loaded or made.
    if (file.isEmpty())
        return;
    {
        // The notice lives only inside this block, so it is gone before the card opens. When there
        // is no shared wait window, the work runs with no notice at all.
        std::unique_ptr<WaitNotice> notice;
        if (TPlzWaitFrm *wait = ui::shared().plzWaitFrm)
            notice = std::make_unique<WaitNotice>(*wait, QStringLiteral("Загрузка изображения,\r\nпожалуйста подождите ..."));
        images::FinishImports(db);
        NewDocumentFromFile(db, images::findSourceFile(file));
    }
    // The new document's id is taken while it is still the current row. The card may move the
    // cursor, and the id is what finds the document again if the card is rejected.
    const QVariant made = db.myDocs.value(QStringLiteral("id"));
    if (card.exec() != QDialog::Accepted) {
        // The person turned down the document the file made: nothing of it stays, wherever the
        // card went meanwhile.
        if (db.myDocs.locate(QStringLiteral("id"), made))
            db.DeleteDocument();
        return;
    }
    // Only the fonds mode follows the unit; in topic mode the navigator stays where it is.
    if (!main.actFonds->isChecked())
        return;
    main.SelectNavigatorUnit(card.edFond->text(), card.edOpis->text(), card.edUnit->text());
}

void actImportExecute(TMainFrm &main)
{
    TImportForm form(&main, &main.db());
    if (TTopicFrm *topics = ui::shared().topicFrm)
        form.chooseTopics = chooseTopicsWith(*topics);
    // Repaints are switched off at the start of a run and back on when running turns false.
    form.onRunning = [&main](bool running) { main.MainGrid->setUpdatesEnabled(!running); };
    form.onFinished = [&main](const images::ImportResult &result) {
        // With nothing imported, or in topic mode, the navigator is left as it was.
        if (result.imported == 0 || !main.actFonds->isChecked())
            return;
        // The tree is refilled first so that fonds and units created by the import exist before
        // one is selected.
        main.navigator().FillFonds();
        main.SelectNavigatorUnit(result.lastFnum, result.lastOnum, result.lastDnum);
    };
    form.exec();
}

std::function<std::optional<card::TopicChoice>(TDBMod &db)> chooseTopicsWith(TTopicFrm &chooser)
{
    // The chooser is held by reference and must outlive the returned function. Each call binds it
    // to the given data module; a cancelled chooser yields nullopt, an accepted one its codes and
    // names.
    return [&chooser](TDBMod &db) -> std::optional<card::TopicChoice> {
        chooser.setDataModule(db);
        if (chooser.exec() != QDialog::Accepted)
            return std::nullopt;
        return card::TopicChoice{chooser.TopicCodes, chooser.TopicNames};
    };
}
