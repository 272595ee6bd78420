#pragma once

#include <QString>

#include <memory>

class TMainFrm;
class TSQLSetupFrm;
class TDBMod;
class TUnitFrm;
class TScanFrm;
class TTopicFrm;
class TPreviewFrm;
class TPlzWaitFrm;
class TSelectionForm;
class TLoginForm;
class TSetupForm;
class TAdvSearchForm;

// The program block: creates the windows and the data module once, in a fixed order, and
// destroys them in the reverse order. The main window is created first and must not touch the
// data module in its constructor.
class Program
{
public:
    // programDir: where schema/, templates/ (and, when writable, data/ and Vorlan.ini) are.
    explicit Program(const QString &programDir = {});
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // The running program; exists between construction and destruction.
    static Program &instance();
    // The running program, or nullptr outside one (tests of single windows).
    static Program *current();

    // Ends the run as the main window's close box does (a termination signal arrived): modal
    // dialogs are dismissed as by Esc, the main window closes (writing its layout) and the event
    // loop ends. During start-up only the dialogs go.
    static void endOnSignal();

    // Shows the main window and returns true, unless start-up has already said why the run ends
    // (another copy of the program has the catalogue open): then there is nothing more to say,
    // nothing is shown and the program ends.
    bool showMainWindow();

    std::unique_ptr<TMainFrm> MainFrm;
    std::unique_ptr<TSQLSetupFrm> SQLSetupFrm;
    std::unique_ptr<TDBMod> DBMod;
    std::unique_ptr<TUnitFrm> UnitFrm;
    std::unique_ptr<TScanFrm> ScanFrm;
    std::unique_ptr<TTopicFrm> TopicFrm;
    std::unique_ptr<TPreviewFrm> PreviewFrm;
    std::unique_ptr<TPlzWaitFrm> PlzWaitFrm;
    std::unique_ptr<TSelectionForm> SelectionForm;
    std::unique_ptr<TLoginForm> LoginForm;
    std::unique_ptr<TSetupForm> SetupForm;
    std::unique_ptr<TAdvSearchForm> AdvSearchForm;
};
