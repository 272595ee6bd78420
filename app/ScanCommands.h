#pragma once

class TMainFrm;
class TUnitFrm;
class TScanFrm;

// "Сканировать фотодокумент ..." of the main window and the card's scan button.
void connectScanCommands(TMainFrm &main, TUnitFrm &card, TScanFrm &scan);

// The scanning dialog, then the scan under the wait window, then the card on the new document;
// after OK in the card the fonds navigator moves to the new document's unit.
void actNewScannerExecute(TMainFrm &main, TUnitFrm &card, TScanFrm &scan);
