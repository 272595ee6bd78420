#pragma once

#include "intake/FileNameRules.h"

#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>
#include <vector>

class TDBMod;

// A new document made from an image file: the shelf mark and title are read from the file's
// name, the file becomes the document's image. The image pair is made before the catalogue is
// touched, so a file the codecs refuse leaves nothing behind; the row is then posted marked as
// unfinished (file = images::kFileInFlight) and the photos row stored; the stored photos row is
// what makes the document finished (see FinishImports). A failure of either step removes the new
// row, so no document is left without its image.
// topicList: the encoded topic list for topic_list; empty leaves the column unset. Raises an
// Error for a marker without a value, a title or shelf mark that Windows-1251 cannot hold, an
// image the codecs refuse or a failed save. The new document is myDocs' current row.
void NewDocumentFromFile(TDBMod &db, const QString &fileName, const QString &topicList = QString());

// Appends the full names of the folder's image files (.jpg, .jpeg, .tif, .tiff in any case)
// to list. Every entry is read, hidden ones included, in name order without regard to case;
// with recursive, a subfolder is listed at its place in that order. Links to folders are not
// followed, so a link back up the tree never loops.
void ListImageFiles(const QString &folder, QStringList &list, bool recursive);

namespace images {

// documents.file while a document's image is being stored.
constexpr int kFileInFlight = -1;

// A new document from the file, as NewDocumentFromFile, whose mark is left for FinishImports:
// a folder import clears the marks of all its documents at once, sparing one synced statement
// per document.
void addDocumentFromFile(TDBMod &db, const QString &fileName, const QString &topicList);

// Settles what imports left marked: a document that has its image row is finished (file = 1),
// one without (the program was killed between the row and its image) is removed. Returns how
// many were removed. The rows of myDocs are not re-read.
int FinishImports(TDBMod &db);

// True for the names the import takes: extension .jpg, .jpeg, .tif or .tiff in any case.
bool isImportFileName(const QString &name);

// The message that stops an import before it starts, or an empty text; folder loses one
// trailing "/" on the way.
QString CheckImportFolder(QString &folder);

// The time left after file index (0-based) of count, when the files so far took elapsedMs:
// (elapsedMs / (index + 1) + index) * (count - index - 1) milliseconds, shown as hours,
// minutes and seconds without leading zeros ("0:3:7"). Empty up to the eleventh file (index
// 10), when the average is not yet worth showing.
QString TimeLeftText(quint64 elapsedMs, quint64 index, quint64 count);

// A time of day in the system's long format, without a time zone.
QString ClockText(const QTime &time);
// A duration as hours (not limited to a day), minutes and seconds: "1:05:09".
QString ElapsedText(qint64 ms);

// What each file's name will give, for a look before the import; problem holds the reason a
// file would be refused by its name.
struct NamePreview
{
    QString file;
    ParsedFileName parsed;
    QString problem;
};
std::vector<NamePreview> PreviewFileNames(const QStringList &files);

// A folder import, told to the window through these calls.
struct ImportProgress
{
    std::function<void(const QString &line)> log;
    // The list is built: count files follow.
    std::function<void(qsizetype count)> listed;
    // One more file is done (imported or failed); timeLeft is empty while there is no estimate.
    // The window repaints and takes the user's input here.
    std::function<void(qsizetype done, const QString &timeLeft)> advanced;
    // Asked after each file: true stops the import before the next one.
    std::function<bool()> stopRequested;
};

struct ImportResult
{
    qsizetype files = 0;
    qsizetype imported = 0;
    qsizetype errors = 0;
    bool stopped = false;
    // The shelf mark of the last document made, for the navigator to show.
    QString lastFnum, lastOnum, lastDnum;
};

// Imports every image file of the folder (checked with CheckImportFolder), one document each,
// with the topic list when it is not empty. A file that fails is logged with its reason and
// counted; the rest go on.
ImportResult RunImport(TDBMod &db, const QString &folder, bool recursive, const QString &topicList,
                       const ImportProgress &progress);

} // namespace images
