#pragma once

#include <QString>

#include <vector>

// The selection's rules without a window: its ids text, the selection file and the column
// layout of its grid.
//
// The ids text holds the selected document ids as decimal numbers joined by ", " in the order
// they were added; an id may occur more than once. Empty text is an empty selection.
namespace selection {

// True when the text is empty or decimal ids (no sign, no leading zero) joined by ", ".
bool isIdsText(const QString &ids);
// The message for an ids text that isValid refuses; names the file it came from when given.
QString badIdsMessage(const QString &fileName = {});

// The ids text with `added` (one id or an ids text) appended; unchanged when `added` is empty.
QString appended(const QString &ids, const QString &added);
// The ids text without one occurrence of the id, by the first rule that applies: the whole
// text; the last element; the first element; the first element inside. Otherwise unchanged.
// An id never matches inside a longer number (removing 12 leaves 112).
QString removed(const QString &ids, qint64 id);
// True when the id is an element of the ids text.
bool contains(const QString &ids, qint64 id);
// The server-side condition selecting the documents of a non-empty, valid ids text.
QString filterFor(const QString &ids);

// ---- the selection file: Windows-1251, the title, CR LF, then the ids text with no line end.
struct SelectionFile
{
    QString title;
    QString ids;
    // Bytes of the title that Windows-1251 leaves unassigned (0x98), read as "?": the title
    // could not be written back otherwise.
    int replacedInTitle = 0;
};

// The file's bytes for a selection.
QByteArray selectionFileBytes(const SelectionFile &file);
// Reads a selection file: the first line is the title, the second the ids text, anything after
// it is ignored; CR LF and LF line ends are both taken, and so is a final line end. Throws Error
// for a file that cannot be read and for a second line that is not an ids text.
SelectionFile readSelectionFile(const QString &path);
// What the person is told when readSelectionFile replaced bytes of the title.
QString replacedTitleMessage(const QString &path, const SelectionFile &file);
// Writes the file through a temporary file, so a failure leaves the previous one intact.
void writeSelectionFile(const QString &path, const SelectionFile &file);

// The save dialog's name with ".txt" appended when it has no extension.
QString withTextExtension(const QString &fileName);

// ---- exported image files

// The caption's part of an exported file name: its first 120 characters, with each of
// " ' * / : < > ? \ | (and NUL, which no file name may hold) replaced by "_".
QString exportCaption(const QString &caption);
// The file name (without folder) of a document's exported image: id, "_", the caption's part,
// ".tiff"; cut at a character boundary so that, encoded for the file system, it takes at most
// 255 bytes with the extension kept.
QString exportFileName(qint64 id, const QString &caption);

// ---- the grid's columns
struct ColumnBounds
{
    int width;
    int minWidth;
    int maxWidth; // 0: no bound
};
// Widths that fill `available` pixels, each column scaled from its design width and kept within
// its bounds; what rounding leaves over goes to the first column without an upper bound.
std::vector<int> fitColumnWidths(const std::vector<ColumnBounds> &columns, int available);

} // namespace selection
