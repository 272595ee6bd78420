/*
 * Answers --help and --version before the program builds its application. It scans the raw
 * arguments, and only when one of these options is present does it create a temporary
 * QCoreApplication, print the answer to standard output and return exit code 0. Otherwise nothing
 * is printed, and the caller goes on to start the program.
 */
#include "app/CommandLine.h"

#include "store/ProgramPaths.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstring>

namespace {

bool given(int argc, char **argv, std::initializer_list<const char *> names)
{
    // Only exact matches count, from argv[1] on; "--help=x" or "-hv" do not.
    for (int i = 1; i < argc; ++i)
        for (const char *name : names)
            if (std::strcmp(argv[i], name) == 0)
                return true;
    return false;
}

// The text is converted to the locale's 8-bit encoding, so the Cyrillic lines reach the terminal
// in its own encoding.
void print(const QString &text) { std::fputs(text.toLocal8Bit().constData(), stdout); }

QString usage()
{
    // applicationDirPath needs the QCoreApplication made in answerOnTerminal, so usage may only be
    // called while that object exists.
    const ProgramPaths paths = programPathsFor(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    return QStringLiteral(
               "Usage: talvira [--help | --version]\n"
               "\n"
               "Тальвира (talvira): a catalogue of archival photo documents. Without arguments it opens its\n"
               "main window; Qt's own options (-platform, -style, ...) are accepted.\n"
               "\n"
               "  -h, --help   show this text and end\n"
               "  --version    show the program's version and end\n"
               "\n"
               "For the user running it, the program uses now:\n"
               "  catalogue (the embedded server's folder)  %1\n"
               "  settings                                  %2\n"
               "  creation script, templates and help       %3\n"
               "Run from its own writable folder, the program keeps data/ and Vorlan.ini beside the\n"
               "executable. Installed, or when that folder cannot be written, they live in the user's\n"
               "folders: $XDG_DATA_HOME/talvira/data (~/.local/share/talvira/data) and\n"
               "$XDG_CONFIG_HOME/talvira/Vorlan.ini (~/.config/talvira/Vorlan.ini).\n"
               "A fresh catalogue is filled with a sample archive by talvira-sample.\n")
        .arg(QDir::toNativeSeparators(paths.data + QStringLiteral("data")),
             QDir::toNativeSeparators(paths.config + QStringLiteral("Vorlan.ini")),
             QDir::toNativeSeparators(QDir::cleanPath(paths.shared)));
}

} // namespace

std::optional<int> answerOnTerminal(int &argc, char **argv)
{
    // When both options are given, --help wins.
    const bool help = given(argc, argv, {"--help", "-h"});
    if (!help && !given(argc, argv, {"--version"}))
        return std::nullopt;
    // argc is passed by reference because QCoreApplication requires it to stay valid for as long
    // as the object lives.
    const QCoreApplication app(argc, argv); // the executable's folder, no window
    print(help ? usage() : QStringLiteral("talvira " TALVIRA_VERSION "\n"));
    return 0;
}
