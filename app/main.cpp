#include "ui/ErrorDisplay.h"
#include "ui/Icons.h"
#include "app/CommandLine.h"
#include "app/MainFrm.h"
#include "app/Program.h"
#include "app/TerminationSignals.h"
#include "store/Connection.h"
#include "store/ProgramThread.h"

#include <QIcon>
#include <QImageReader>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

int runProgram(int &argc, char **argv)
{
    if (const auto answered = answerOnTerminal(argc, argv))
        return *answered;
    TalviraApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("talvira"));
    QCoreApplication::setOrganizationName(QStringLiteral("talvira"));

    // Qt's own buttons and dialogs speak Russian whatever the system locale.
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslator);
    // Toolbar and menu pictures from the desktop's icon theme, or an installed one.
    ui::chooseIconTheme();
    // Installed, the desktop entry and the windows show the program's own icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("talvira"));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("talvira")));
    // Scans of any size that memory allows must open.
    QImageReader::setAllocationLimit(0);

    std::unique_ptr<Program> program;
    // Log-out, shutdown and Ctrl+C end the run as the close box does; the handlers stay until
    // the server has shut down.
    TerminationSignals termination([](int) { Program::endOnSignal(); });
    store::EmbeddedServer server;
    try {
        program = std::make_unique<Program>();
    } catch (const std::exception &e) {
        // Nothing to run without the windows: say why and end.
        showUnhandledError(e);
        return 1;
    }
    if (termination.received()) {
        program.reset();
        return 0;
    }
    if (!program->showMainWindow()) {
        program.reset();
        return 0;
    }
    const int result = app.exec();
    program.reset(); // the windows and the catalogue go before the server
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    store::runOnProgramThread([&] { return runProgram(argc, argv); });
}
