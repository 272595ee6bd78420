/*
 * Builds the document list and the photo inventory as HTML by filling placeholders in Windows-1251
 * templates. For the list, the dataset is read into ListEntry rows, each thumbnail can be written
 * next to the output file with rows lacking one marked, and the table is put into the template.
 * For the inventory, the documents of one fond and inventory are queried directly. Every value put
 * into markup goes through htmlEscape, and fillTemplate replaces placeholders in a single pass, so
 * inserted text is never scanned again.
 */
#include "publish/Reports.h"

#include "images/ImageCodec.h"
#include "store/Cp1251.h"
#include "store/DBMod.h"
#include "store/Dataset.h"
#include "store/Error.h"
#include "store/FileErrors.h"
#include "store/JobControl.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace publish {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A negative column index yields an empty text without reading the dataset; listEntries relies on
// this for the columns it looks up with columnIndex.
QString text(const store::Dataset &docs, int row, int column)
{
    return column < 0 ? QString() : docs.valueAt(row, column).toString();
}

// A dataset walked by a report must be open: a closed one (an empty selection) is an error, not
// an empty list.
void requireOpen(const store::Dataset &docs)
{
    if (!docs.isOpen())
        throw Error(QStringLiteral("%1: набор данных закрыт").arg(docs.name()));
}

// Reads every row by index through valueAt. id and caption are found with fieldIndex, the other
// columns with columnIndex, and a negative index leaves that value empty (the sheet stays a null
// QVariant).
QList<ListEntry> listEntries(const store::Dataset &docs)
{
    requireOpen(docs);
    const int id = docs.fieldIndex(QStringLiteral("id"));
    const int caption = docs.fieldIndex(QStringLiteral("caption"));
    const int fnum = docs.columnIndex(QStringLiteral("fnum"));
    const int onum = docs.columnIndex(QStringLiteral("onum"));
    const int dnum = docs.columnIndex(QStringLiteral("dnum"));
    const int list = docs.columnIndex(QStringLiteral("list"));
    const int date = docs.columnIndex(QStringLiteral("custom_date"));
    const int annotation = docs.columnIndex(QStringLiteral("annotation"));
    QList<ListEntry> entries;
    entries.reserve(docs.recordCount());
    for (int row = 0; row < docs.recordCount(); ++row) {
        ListEntry e;
        e.id = docs.valueAt(row, id).toLongLong();
        e.caption = text(docs, row, caption);
        e.fnum = text(docs, row, fnum);
        e.onum = text(docs, row, onum);
        e.dnum = text(docs, row, dnum);
        e.list = list < 0 ? QVariant() : docs.valueAt(row, list);
        e.customDate = text(docs, row, date);
        e.annotation = text(docs, row, annotation);
        entries << e;
    }
    return entries;
}

// Writes each document's stored thumbnail into folder as <id>.jpg, at its stored size; notes in
// the entries which documents have none.
// Writes the thumbnails beside the list. Stopped or failed, it removes the pictures that were
// not there before it began (those it replaced belong to an earlier list and stay).
void writeThumbnails(TDBMod &db, QList<ListEntry> &entries, const QString &folder, store::JobControl *job)
{
    QStringList made;
    bool finished = false;
    // The guard runs on any exit, and finished is set only after the loop. So an Error from
    // decoding or writing, or the stop raised by store::advance, triggers the removal before the
    // exception leaves.
    const auto removeMade = qScopeGuard([&] {
        if (!finished)
            for (const QString &file : made)
                QFile::remove(file);
    });
    if (job)
        job->setTotal(entries.size());
    int done = 0;
    for (ListEntry &e : entries) {
        // Checked before each document's query, with done counting the documents already handled.
        store::advance(job, done++);
        store::Result r = db.MyServer.query(QStringLiteral("SELECT thumb FROM photos WHERE doc_id = ")
                                            + QString::number(e.id));
        // Writes nothing and clears hasThumb, which documentListTable reads to give this row an
        // empty picture cell.
        if (!r.next() || r.isNull(0)) {
            e.hasThumb = false;
            continue;
        }
        const QImage thumb = images::decodeUpright(r.bytes(0));
        const QString file = folder + QString::number(e.id) + QStringLiteral(".jpg");
        // Recorded before the write, so a new file left half written by a failing write is removed
        // too.
        if (!QFileInfo::exists(file))
            made << file;
        images::writeImageFile(thumb, file, db.codec);
    }
    finished = true;
}

QString listText(const QString &templ, const QList<ListEntry> &entries, bool withThumbs, const QString &title)
{
    // {list} is filled at its first occurrence only and {title} at every occurrence; the table
    // arrives already escaped, while the title is escaped here.
    return fillTemplate(templ, {{QStringLiteral("{list}"), documentListTable(entries, withThumbs), false},
                                {QStringLiteral("{title}"), htmlEscape(title), true}});
}

} // namespace

QString htmlEscape(const QString &text)
{
    // When every character fits Windows-1251, the text is walked by UTF-16 unit. Otherwise it is
    // walked by code point, so a character outside the BMP becomes one reference rather than two
    // surrogate halves. For example, U+4E2D becomes "&#20013;".
    const bool foreign = !cp1251::firstUnencodable(text).isEmpty();
    QString out;
    out.reserve(text.size() + text.size() / 8);
    const auto put = [&](char32_t c) {
        switch (c) {
        case U'&': out += QStringLiteral("&amp;"); break;
        case U'<': out += QStringLiteral("&lt;"); break;
        case U'>': out += QStringLiteral("&gt;"); break;
        case U'"': out += QStringLiteral("&quot;"); break;
        default: {
            const QString s = QString::fromUcs4(&c, 1);
            // Only true when the text holds some unencodable character. Each character is then
            // tested alone, after the four markup characters have already been handled above.
            if (foreign && !cp1251::firstUnencodable(s).isEmpty())
                out += QStringLiteral("&#%1;").arg(quint32(c));
            else
                out += s;
        }
        }
    };
    if (foreign) {
        for (char32_t c : text.toUcs4())
            put(c);
    } else {
        for (QChar c : text)
            put(c.unicode());
    }
    return out;
}

QString fillTemplate(const QString &templ, const QList<Slot> &parts)
{
    QList<bool> used(parts.size(), false);
    QString out;
    out.reserve(templ.size());
    qsizetype i = 0;
    while (i < templ.size()) {
        // The text up to the next brace is copied in one piece, since only a brace can start a
        // placeholder.
        const qsizetype brace = templ.indexOf(QLatin1Char('{'), i);
        if (brace < 0) {
            out += QStringView(templ).mid(i);
            break;
        }
        out += QStringView(templ).mid(i, brace - i);
        i = brace;
        bool replaced = false;
        for (qsizetype k = 0; k < parts.size(); ++k) {
            const Slot &s = parts[k];
            // Slots are tried in list order, and the first whose placeholder matches here wins. A
            // slot with every false stops matching once used: with template "{t}-{t}" and value
            // "X", the result is "X-{t}".
            if ((s.every || !used[k]) && QStringView(templ).mid(i).startsWith(s.placeholder)) {
                out += s.value;
                i += s.placeholder.size();
                used[k] = true;
                replaced = true;
                break;
            }
        }
        // A brace that starts no available placeholder is copied as it is, and the scan moves on
        // by one character.
        if (!replaced)
            out += templ[i++];
    }
    return out;
}

std::optional<QString> readTemplate(const QString &path)
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return cp1251::decode(store::readWholeFile(path));
}

void writeTextFile(const QString &path, const QString &text)
{
    store::writeWholeFile(path, cp1251::encode(text));
}

QString missingTemplateMessage(const QString &path)
{
    return QStringLiteral("Не найден файл шаблона %1").arg(path);
}

QString noInventoryContentMessage(const QString &path)
{
    return QStringLiteral("В шаблоне %1 нет подстановки {opis-content}: опись не создана").arg(path);
}

QString listTemplatePath(const TDBMod &db)
{
    return db.templatesDir() + QStringLiteral("print/template.html");
}

QString inventoryTemplatePath(const TDBMod &db)
{
    return db.templatesDir() + QStringLiteral("opis/template.html");
}

QString shelfMarkText(const QString &fnum, const QString &onum, const QString &dnum, const QVariant &list)
{
    return QStringLiteral("Ф.") + fnum + QStringLiteral(". Оп.") + onum + QStringLiteral(". Д.") + dnum
           + QStringLiteral(". Л.") + (list.isNull() ? QString() : list.toString());
}

QString documentListTable(const QList<ListEntry> &entries, bool withThumbs)
{
    QString t = QStringLiteral("<table >\r\n<tr>\r\n");
    if (withThumbs)
        t += QStringLiteral("<th>Изображение</th>");
    t += QStringLiteral("<th>Ф.Оп.Д.</th><th>Заголовок</th><th>Дата</th><th>Аннотация</th>\r\n");
    for (const ListEntry &e : entries) {
        t += QStringLiteral("<tr>\r\n");
        if (withThumbs) {
            // A document without an image keeps its row: only the picture is missing.
            if (e.hasThumb)
                t += QStringLiteral("<td><img src=\"") + QString::number(e.id) + QStringLiteral(".jpg\" alt=\"\" /></td>");
            else
                t += QStringLiteral("<td></td>");
        }
        // Each cell is escaped; the shelf mark is built from its four parts first and then escaped
        // as a whole.
        t += QStringLiteral("<td>") + htmlEscape(shelfMarkText(e.fnum, e.onum, e.dnum, e.list))
             + QStringLiteral("</td><td>") + htmlEscape(e.caption) + QStringLiteral("</td><td>")
             + htmlEscape(e.customDate) + QStringLiteral("</td><td>") + htmlEscape(e.annotation)
             + QStringLiteral("</td>\r\n</tr>\r\n");
    }
    t += QStringLiteral("</table>\r\n");
    return t;
}

QString inventoryHeading(const QString &fond, const QString &opis)
{
    return QStringLiteral("<h1>Фонд ") + htmlEscape(fond) + QStringLiteral(". Опись № ") + htmlEscape(opis)
           + QStringLiteral("</h1>");
}

QString inventoryTable(const QList<InventoryEntry> &entries)
{
    QString t = QStringLiteral("<table>\r\n<tr>\r\n<th>№&nbsp;ед.хр.</th><th>Заголовок</th><th>Автор съёмки</th>"
                               "<th>Дата</th><th>Место съёмки</th><th>Примечания</th>\r\n</tr>\r\n");
    const auto cell = [](const QString &value) { return QStringLiteral("<td>") + htmlEscape(value) + QStringLiteral("</td>"); };
    for (const InventoryEntry &e : entries)
        t += QStringLiteral("<tr>\r\n") + cell(e.dnum) + cell(e.caption) + cell(e.author) + cell(e.customDate)
             + cell(e.location) + cell(e.notes) + QStringLiteral("\r\n</tr>\r\n");
    t += QStringLiteral("</table>");
    return t;
}

std::optional<QString> documentListText(TDBMod &db, const store::Dataset &docs, const QString &title)
{
    const std::optional<QString> templ = readTemplate(listTemplatePath(db));
    if (!templ)
        return std::nullopt;
    return listText(*templ, listEntries(docs), false, title);
}

} // namespace publish

bool WriteDocumentList(TDBMod &db, const store::Dataset &docs, const QString &fileName, bool withThumbs,
                       const QString &title, store::JobControl *job)
{
    using namespace publish;
    const std::optional<QString> templ = readTemplate(listTemplatePath(db));
    if (!templ)
        return false;
    QList<ListEntry> entries = listEntries(docs);
    // Thumbnails go into the list file's folder, given with a trailing slash because
    // writeThumbnails appends the file name directly. They are written first, so a stop or failure
    // leaves before the list text is written.
    if (withThumbs)
        writeThumbnails(db, entries, QFileInfo(fileName).absolutePath() + QLatin1Char('/'), job);
    writeTextFile(fileName, listText(*templ, entries, withThumbs, title));
    return true;
}

int WriteInventory(TDBMod &db, QString fond, QString opis, const QString &fileName)
{
    using namespace publish;
    const std::optional<QString> templ = readTemplate(inventoryTemplatePath(db));
    if (!templ)
        return InventoryNoTemplate;
    // When either value is empty, both are replaced, even the non-empty one. With no open dataset
    // or no current row, both become empty and the query below runs with empty parameters.
    if (fond.isEmpty() || opis.isEmpty()) {
        const bool hasRow = db.myDocs.isOpen() && db.myDocs.recNo() >= 0;
        fond = hasRow ? db.myDocs.value(QStringLiteral("fnum")).toString() : QString();
        opis = hasRow ? db.myDocs.value(QStringLiteral("onum")).toString() : QString();
    }
    // {opis-header} is not required: a template without it still gets the table.
    if (!templ->contains(QStringLiteral("{opis-content}")))
        return InventoryNoContent;

    store::Dataset query(db.MyServer, QStringLiteral("MyTemp"));
    query.setSql(QStringLiteral("SELECT * FROM documents WHERE fnum = :fnum AND onum = :onum"));
    // Rows come ordered by unit_id and then dnum, which gives the inventory its order.
    query.setSortField(QStringLiteral("unit_id, dnum"));
    query.setParam(QStringLiteral("fnum"), fond);
    query.setParam(QStringLiteral("onum"), opis);
    query.open();
    QList<InventoryEntry> entries;
    const auto col = [&](const char *name) { return query.fieldIndex(QString::fromLatin1(name)); };
    const int dnum = col("dnum"), caption = col("caption"), author = col("author"), date = col("custom_date"),
              location = col("location"), notes = col("notes");
    for (int row = 0; row < query.recordCount(); ++row) {
        const auto v = [&](int c) { return query.valueAt(row, c).toString(); };
        entries << InventoryEntry{v(dnum), v(caption), v(author), v(date), v(location), v(notes)};
    }
    // The rows are already copied into entries, so the query can be closed before the text is
    // built and written.
    query.close();

    // Each placeholder is filled at its first occurrence only.
    const QString out = fillTemplate(*templ, {{QStringLiteral("{opis-header}"), inventoryHeading(fond, opis), false},
                                              {QStringLiteral("{opis-content}"), inventoryTable(entries), false}});
    writeTextFile(fileName, out);
    return InventoryWritten;
}
