#pragma once

#include "card/TopicChoice.h"

#include <functional>
#include <optional>

class TDBMod;
class TMainFrm;
class TTopicFrm;
class TUnitFrm;

// The main window's commands that make documents from image files: "Открыть фотодокумент ..."
// (one file, then the card) and "Импорт из папки ..." (the import dialog).
void connectImportCommands(TMainFrm &main, TUnitFrm &card);

// A new document from a chosen image file, shown in the card; after OK the fonds navigator moves
// to its unit. An error of the file or the save reaches the error display and no card opens.
void actNewFileExecute(TMainFrm &main, TUnitFrm &card);
// The import dialog, modal, destroyed when closed. The list does not repaint during a run; after
// it the fonds navigator is rebuilt and shows the unit of the last new document.
void actImportExecute(TMainFrm &main);
// The import dialog's topic choice, answered by the topic chooser on the dialog's data module.
std::function<std::optional<card::TopicChoice>(TDBMod &db)> chooseTopicsWith(TTopicFrm &chooser);
