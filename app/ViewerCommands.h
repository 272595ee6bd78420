#pragma once

class TPreviewFrm;
class TSelectionForm;
class TUnitFrm;

// The image viewer's links to the windows around it. The card's picture opens it over the
// documents list.
void connectCardToViewer(TUnitFrm &card, TPreviewFrm &viewer);
// The selection's list opens it over the selection, and its add and remove buttons work on the
// selection.
void connectViewerToSelection(TPreviewFrm &viewer, TSelectionForm &selection);
