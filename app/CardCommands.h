#pragma once

class TMainFrm;
class TSelectionForm;
class TUnitFrm;

// The main window's commands that open the document card: "Карточка" (and the list's double
// click and Enter) for the current document, and "Новый фотодокумент ..." for a new one.
void connectCardCommands(TMainFrm &main, TUnitFrm &card);

// "Новый фотодокумент ...": a new document continuing the current one's file unit with the next
// sheet, in the card; after OK the fonds navigator moves to the new document's unit.
void actNewItemExecute(TMainFrm &main, TUnitFrm &card);

// Enter in the selection's list: the card of that document, found in the main list (the whole
// catalogue is listed when the main list's filter leaves it out).
void connectSelectionToCard(TMainFrm &main, TSelectionForm &selection, TUnitFrm &card);
