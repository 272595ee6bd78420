#pragma once

class TMainFrm;
class TUnitFrm;

// The main window's commands that open the document card: "Карточка" (and the list's double
// click and Enter) for the current document, and "Новый фотодокумент ..." for a new one.
void connectCardCommands(TMainFrm &main, TUnitFrm &card);

// "Новый фотодокумент ...": a new document continuing the current one's file unit with the next
// sheet, in the card; after OK the fonds navigator moves to the new document's unit.
void actNewItemExecute(TMainFrm &main, TUnitFrm &card);
