/*
 * Connects the document card to the main window and to the selection form: it opens the card for
 * the current document, for a new document, or for a document chosen in the selection and found in
 * the main list. Whenever the card closes, the thumbnails are refreshed if they are open and the
 * main window's picture is redrawn.
 */
#include "app/CardCommands.h"

#include "ui/ErrorDisplay.h"
#include "app/MainFrm.h"
#include "app/Navigator.h"
#include "card/forms/UnitFrm.h"
#include "publish/forms/SelectionForm.h"
#include "store/Error.h"
#include "store/DBMod.h"

#include <QAction>
#include <QLineEdit>

void connectCardCommands(TMainFrm &main, TUnitFrm &card)
{
    QObject::connect(&main, &TMainFrm::cardRequested, &card, [&card] { card.exec(); });
    // The card may have stored, replaced or deleted the picture of the document it showed (or
    // moved to another document): the main window shows what is stored now, however the card
    // was opened and closed.
    QObject::connect(&card, &QDialog::finished, &main, guarded([&main, &card] {
        // The thumbnails are refreshed only when their dataset is open; a closed dataset is left
        // as it is.
        if (store::Dataset &thumbs = card.dataModule().MyThumbs; thumbs.isOpen())
            thumbs.refresh();
        main.ShowThumbnail();
    }));
    QObject::connect(main.actNewItem, &QAction::triggered, &card,
                     guarded([&main, &card] { actNewItemExecute(main, card); }));
}

void actNewItemExecute(TMainFrm &main, TUnitFrm &card)
{
    TDBMod &db = card.dataModule();
    // The list is opened first if needed, so that the new document has a dataset to go into.
    if (!db.myDocs.isOpen())
        db.myDocs.open();
    db.NewDocument(true, false);
    // Cancelling the card, or working with a navigator other than fonds, leaves the navigator
    // where it was.
    if (card.exec() != QDialog::Accepted || !main.actFonds->isChecked())
        return;
    main.SelectNavigatorUnit(card.edFond->text(), card.edOpis->text(), card.edUnit->text());
}

void connectSelectionToCard(TMainFrm &main, TSelectionForm &selection, TUnitFrm &card)
{
    selection.showCard = [&main, &selection, &card] {
        const QVariant id = selection.mySelect.value(QStringLiteral("id"));
        store::Dataset &docs = card.dataModule().myDocs;
        if (!docs.isOpen())
            docs.open();
        // After a first miss, N4Click is called and the search tried once more; a second miss
        // throws, and the card is not opened.
        if (!docs.locate(QStringLiteral("id"), id)) {
            main.navigator().N4Click();
            if (!docs.locate(QStringLiteral("id"), id))
                throw Error(QStringLiteral("Фотодокумент не найден в каталоге: возможно, он удалён."));
        }
        card.exec();
    };
}
