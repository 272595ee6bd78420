#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class TDBMod;

namespace store {
class Dataset;
class JobControl;
}

// The document list and the photo inventory: HTML text made from a template beside the program
// and a table built from the catalogue, written in Windows-1251.

// Writes the document list of every row of docs (in its order) into fileName, from the template
// templates/print/template.html. With thumbnails, each document's stored thumbnail is written
// beside the list as <id>.jpg (a document without an image gets an empty picture cell). Returns
// false when the template is missing: nothing is written then. A template that cannot be read,
// a closed dataset, an undecodable thumbnail or a failed write raise an Error; the previous
// list file is left intact. The dataset's current row does not move. job, when given, counts
// the thumbnails and may stop the run: the list is not written then, nor are the new pictures kept.
bool WriteDocumentList(TDBMod &db, const store::Dataset &docs, const QString &fileName, bool withThumbs,
                       const QString &title, store::JobControl *job = nullptr);

// Writes the photo inventory of one fond and inventory (all their documents, by file unit) into
// fileName from templates/opis/template.html. When either text is empty, both are taken from
// the current document of myDocs. Returns 0 when written, 1 when the template is missing, 2 when
// it has no "{opis-content}"; nothing is written in the last two cases.
int WriteInventory(TDBMod &db, QString fond, QString opis, const QString &fileName);

namespace publish {

enum InventoryResult { InventoryWritten = 0, InventoryNoTemplate = 1, InventoryNoContent = 2 };

// ---- text rules, without the catalogue

// The text with & < > " written as HTML entities, and characters that Windows-1251 cannot hold
// as numeric character references, so that a value neither breaks nor injects markup.
QString htmlEscape(const QString &text);

// One placeholder of a template: its value, put in place of every occurrence or only the first.
struct Slot
{
    QString placeholder;
    QString value;
    bool every = true;
};
// Fills a template in one pass over its own text: a placeholder inside an inserted value is left
// as typed, and a placeholder taken by its first occurrence stays as it is further on.
QString fillTemplate(const QString &templ, const QList<Slot> &parts);

// A template file read whole as Windows-1251 text; nullopt when there is no such file. A file
// that exists but cannot be read raises an Error naming its path.
std::optional<QString> readTemplate(const QString &path);
// Writes text as Windows-1251 through a save file: the previous file stays intact on failure.
void writeTextFile(const QString &path, const QString &text);

// The messages shown when a report cannot be made from its template.
QString missingTemplateMessage(const QString &path);
QString noInventoryContentMessage(const QString &path);
QString listTemplatePath(const TDBMod &db);
QString inventoryTemplatePath(const TDBMod &db);

// One row of the document list, as stored.
struct ListEntry
{
    qint64 id = 0;
    QString fnum, onum, dnum;
    QVariant list;
    QString caption, customDate, annotation;
    bool hasThumb = true; // with thumbnails: whether the picture file was written
};

// "Ф.12. Оп.3. Д.45. Л.6" (an absent sheet gives an empty text after "Л.").
QString shelfMarkText(const QString &fnum, const QString &onum, const QString &dnum, const QVariant &list);
QString documentListTable(const QList<ListEntry> &entries, bool withThumbs);

struct InventoryEntry
{
    QString dnum, caption, author, customDate, location, notes;
};
QString inventoryHeading(const QString &fond, const QString &opis);
QString inventoryTable(const QList<InventoryEntry> &entries);

// The list's HTML without writing it (thumbnails are never written here): for printing.
// nullopt when the template is missing.
std::optional<QString> documentListText(TDBMod &db, const store::Dataset &docs, const QString &title);

} // namespace publish
