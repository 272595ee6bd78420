#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;
class TDBMod;

namespace store {
class Dataset;
}

// What the windows do with the reports: save or print the document list, write and open the
// photo inventory, hand finished files to the user's programs.
namespace publish {

// How finished files reach other programs; tests put recorders in place.
struct Launcher
{
    // Starts a program with an argument list (never through a shell); false when it cannot start.
    std::function<bool(const QString &program, const QStringList &arguments)> startProgram;
    // Opens a file or folder with its default application; false when that fails.
    std::function<bool(const QUrl &url)> openUrl;
    // The path of an installed program, empty when there is none.
    std::function<QString(const QString &name)> findProgram;
};
Launcher &launcher();

// Opens the file with its default application (an HTML page in the browser).
void openFile(const QString &path);
// Opens the file in LibreOffice Writer when it is installed, else with its default application.
void openInWordProcessor(const QString &path);

// Renders the HTML and prints it through the printer dialog. False when the dialog was
// cancelled; a print that fails raises an Error.
bool printHtml(QWidget *parent, const QString &html);

// The selection window's "Печать": the list of docs without thumbnails, printed. A missing
// template is told to the user and nothing is printed.
void PrintDocumentList(QWidget *parent, TDBMod &db, const store::Dataset &docs, const QString &title);

// The selection window's HTML lists: asks for the file (preset: the title), writes the list and
// opens it. status, when given, shows the progress texts of the thumbnail export. Returns the
// file written, empty when cancelled or when the template is missing (told to the user).
QString SaveDocumentList(QWidget *parent, TDBMod &db, const store::Dataset &docs, bool withThumbs,
                         const QString &title, const std::function<void(const QString &)> &status = {});

// The main window's "Печать фотоописи": asks for the file, writes the inventory of the fond and
// inventory given (the current document's when either is empty) and opens it in the word
// processor. A missing template or one without "{opis-content}" is told to the user and nothing
// is opened.
void PrintInventory(QWidget *parent, TDBMod &db, const QString &fond, const QString &opis);

// The name a save dialog returned with the chosen filter's extension ("Документы HTML
// (*.html)" gives ".html") when it has none of its own; fallback when the filter names none.
QString withFilterExtension(const QString &fileName, const QString &selectedFilter, const QString &fallback);

} // namespace publish
