/*
 * Wires the image viewer to the card and the selection by storing lambdas in their callback
 * members, each pointing the viewer at a list and running it with exec.
 */
#include "app/ViewerCommands.h"

#include "card/forms/UnitFrm.h"
#include "publish/forms/SelectionForm.h"
#include "store/DBMod.h"
#include "viewer/forms/PreviewFrm.h"

void connectCardToViewer(TUnitFrm &card, TPreviewFrm &viewer)
{
    // The lambdas hold references, so the card and viewer must outlive this callback or it must be
    // replaced first.
    card.showViewer = [&card, &viewer] {
        viewer.setBrowsedList(card.dataModule().myDocs, false);
        viewer.exec();
    };
}

void connectViewerToSelection(TPreviewFrm &viewer, TSelectionForm &selection)
{
    viewer.addToSelection = [&selection](const QString &ids) { selection.AddToSelection(ids); };
    viewer.removeFromSelection = [&selection](qint64 id) { selection.RemoveFromSelection(id); };
    selection.showViewer = [&viewer, &selection] {
        viewer.setBrowsedList(selection.mySelect, true);
        viewer.exec();
    };
}
