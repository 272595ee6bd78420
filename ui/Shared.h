#pragma once

#include <QString>

class QWidget;
class TDBMod;
class TUnitFrm;
class TTopicFrm;
class TPreviewFrm;
class TPlzWaitFrm;
class TSelectionForm;
class TLoginForm;
class TSetupForm;

namespace ui {

// The program's title, shown in the main window's caption and the error boxes.
QString applicationTitle();

// The windows and the data module of the running program, filled in by the program block as it
// creates them and cleared as it destroys them. Each is nullptr outside a running program (tests of
// single windows), so every window asks before it uses another.
struct SharedWindows
{
    QWidget *mainWindow = nullptr;
    TDBMod *dataModule = nullptr;
    TUnitFrm *unitFrm = nullptr;
    TTopicFrm *topicFrm = nullptr;
    TPreviewFrm *previewFrm = nullptr;
    TPlzWaitFrm *plzWaitFrm = nullptr;
    TSelectionForm *selectionForm = nullptr;
    TLoginForm *loginForm = nullptr;
    TSetupForm *setupForm = nullptr;
};

SharedWindows &shared();

// The data module a window works on: the one it was given, else the running program's.
// Throws when there is neither.
TDBMod &dataModule(TDBMod *given);

} // namespace ui
