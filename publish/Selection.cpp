/*
 * Keeps a selection as text. Ids joined by ", " are checked by one anchored pattern. They are
 * edited and searched by string rules that match an id only between separators, and are turned
 * into an "id IN (…)" condition. The selection file is read and written as Windows-1251 bytes: a
 * title line, then an ids line that must pass the same pattern before it is accepted. Export file
 * names are also derived here, and the grid's column widths are found by searching for one scale
 * shared by all columns.
 */
#include "publish/Selection.h"

#include "images/ImageStore.h"
#include "store/Cp1251.h"
#include "store/Error.h"
#include "store/FileErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace selection {
namespace {

// appended joins with this text, and removed subtracts its length, so both expect exactly two
// characters.
const QString kSeparator = QStringLiteral(", ");

// A selection file is two short lines; anything this large is not one.
constexpr qint64 kMaxFileSize = qint64(64) * 1024 * 1024;

} // namespace

bool isIdsText(const QString &ids)
{
    if (ids.isEmpty())
        return true;
    // At most 18 digits, so every id is a 64-bit number; no leading zeros, so the element
    // rules below find an id by its one spelling.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("(?:0|[1-9][0-9]{0,17})(?:, (?:0|[1-9][0-9]{0,17}))*")));
    return pattern.match(ids).hasMatch();
}

QString badIdsMessage(const QString &fileName)
{
    // Only the file's own name, without its folder, goes into the message. An empty name gives the
    // wording about the list itself.
    const QString where = fileName.isEmpty() ? QStringLiteral("Список документов подборки")
                                             : QStringLiteral("Файл «%1»").arg(QFileInfo(fileName).fileName());
    return where
           + QStringLiteral(" не является подборкой: во второй строке должны стоять номера документов, "
                            "разделённые запятой и пробелом (например: 12, 7, 40). Подборка не изменена.");
}

QString appended(const QString &ids, const QString &added)
{
    if (added.isEmpty())
        return ids;
    if (ids.isEmpty())
        return added;
    // For example, "3, 8" with "5, 1" gives "3, 8, 5, 1". Nothing is checked or de-duplicated
    // here.
    return ids + kSeparator + added;
}

QString removed(const QString &ids, qint64 id)
{
    // Each rule pins the decimal spelling against the text's end, its start, or a separator on
    // both sides, so the id is only found as a whole element.
    const QString d = QString::number(id);
    if (ids == d)
        return {};
    if (ids.endsWith(QLatin1Char(' ') + d))
        return ids.left(ids.size() - d.size() - kSeparator.size());
    if (ids.startsWith(d + QLatin1Char(',')))
        return ids.mid(d.size() + kSeparator.size());
    const qsizetype inside = ids.indexOf(QLatin1Char(' ') + d + QLatin1Char(','));
    if (inside >= 0) {
        QString s = ids;
        // Removes " 12," (the id plus two characters) from a copy, so "5, 12, 7" becomes "5,"
        // followed by " 7", which is "5, 7".
        return s.remove(inside, d.size() + 2);
    }
    return ids;
}

bool contains(const QString &ids, qint64 id)
{
    const QString d = QString::number(id);
    // Uses the same four placements as removed, so the two agree on what counts as an element.
    return ids == d || ids.endsWith(QLatin1Char(' ') + d) || ids.startsWith(d + QLatin1Char(','))
           || ids.contains(QLatin1Char(' ') + d + QLatin1Char(','));
}

QString filterFor(const QString &ids)
{
    // An empty list would give "id IN ()", so it is refused with the same message as malformed
    // text. The pattern also lets only digits, commas and spaces into the condition.
    if (ids.isEmpty() || !isIdsText(ids))
        throw Error(badIdsMessage());
    return QStringLiteral("id IN (") + ids + QLatin1Char(')');
}

QByteArray selectionFileBytes(const SelectionFile &file)
{
    // The ids go out as Latin-1 with no line end after them. For text of the form isIdsText
    // accepts, every character survives that encoding.
    return cp1251::encode(file.title) + QByteArrayLiteral("\r\n") + file.ids.toLatin1();
}

SelectionFile readSelectionFile(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw Error(store::lastFileError(path, store::FileAccess::Read));
    // The size is checked before readAll, so an oversized file is refused without being loaded. It
    // is reported as not being a selection.
    if (in.size() > kMaxFileSize)
        throw Error(badIdsMessage(path));
    const QByteArray bytes = in.readAll();
    // A read that fails part-way is reported like a failed open and is not parsed.
    if (in.error() != QFileDevice::NoError)
        throw Error(store::lastFileError(path, store::FileAccess::Read));

    // One line from `from`, without its end (LF or CR LF); `from` moves past the line end.
    const auto line = [&bytes](qsizetype &from) {
        // Past the end gives an empty line, so a file holding only a title reads as an empty
        // selection.
        if (from >= bytes.size())
            return QByteArray();
        // For "T\r\n1, 2", the first call finds '\n' at 2, returns "T" after the CR is chopped,
        // and leaves from at 3. The second call finds no '\n' and takes the rest, "1, 2".
        qsizetype end = bytes.indexOf('\n', from);
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        if (end < 0)
            end = bytes.size();
        QByteArray text = bytes.mid(from, end - from);
        if (text.endsWith('\r'))
            text.chop(1);
        from = next;
        return text;
    };
    qsizetype pos = 0;
    const QByteArray title = line(pos);
    const QByteArray ids = line(pos);
    SelectionFile file;
    file.title = cp1251::decode(title);
    // Each replacement character left by decoding becomes '?' and is counted, so the caller can
    // tell the user with replacedTitleMessage.
    for (QChar &c : file.title) {
        if (c == QChar::ReplacementCharacter) {
            c = QLatin1Char('?');
            ++file.replacedInTitle;
        }
    }
    // The ids line goes through the same decoder. Anything besides digits and ", " then fails the
    // pattern.
    file.ids = cp1251::decode(ids);
    if (!isIdsText(file.ids))
        throw Error(badIdsMessage(path));
    return file;
}

QString replacedTitleMessage(const QString &path, const SelectionFile &file)
{
    return QStringLiteral("Название подборки в файле «%1» содержит байты, которым в кодировке Windows-1251 не "
                          "соответствует ни один знак. Они заменены знаком «?»: «%2». С этим названием подборка "
                          "и будет сохранена.")
        .arg(QFileInfo(path).fileName(), file.title);
}

void writeSelectionFile(const QString &path, const SelectionFile &file)
{
    store::writeWholeFile(path, selectionFileBytes(file));
}

QString withTextExtension(const QString &fileName)
{
    if (fileName.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + QStringLiteral(".txt");
}

QString exportCaption(const QString &caption)
{
    constexpr qsizetype kMaxCaption = 120;
    qsizetype length = std::min(caption.size(), kMaxCaption);
    // If the cut falls right after the first half of a surrogate pair, that half goes too. A
    // 200-unit caption whose 120th unit is a high surrogate keeps 119.
    if (length > 0 && length < caption.size() && caption.at(length - 1).isHighSurrogate())
        --length; // never half a character
    QString part = caption.left(length);
    static const QString replaced = QStringLiteral("\"'*/:<>?\\|");
    for (QChar &c : part)
        if (replaced.contains(c) || c.isNull())
            c = QLatin1Char('_');
    return part;
}

QString exportFileName(qint64 id, const QString &caption)
{
    const QString extension = QStringLiteral(".tiff");
    const QString stem = QString::number(id) + QLatin1Char('_') + exportCaption(caption);
    // The stem gets 255 minus the five characters of ".tiff", that is 250, as its limit. The
    // extension is added after fitting, so it is never cut.
    return images::fitFileName(stem, 255 - int(extension.size())) + extension;
}

std::vector<int> fitColumnWidths(const std::vector<ColumnBounds> &columns, int available)
{
    const auto bounded = [](const ColumnBounds &c, int w) {
        if (c.maxWidth > 0)
            w = std::min(w, c.maxWidth);
        // The minimum and the floor of 1 are applied after the maximum, so they win when the
        // bounds conflict.
        return std::max({w, c.minWidth, 1});
    };
    const auto widthsAt = [&](double scale) {
        std::vector<int> w;
        for (const ColumnBounds &c : columns)
            w.push_back(bounded(c, int(std::lround(c.width * scale))));
        return w;
    };
    const auto sum = [](const std::vector<int> &w) { return std::accumulate(w.begin(), w.end(), 0); };
    if (columns.empty())
        return {};
    // The common scale at which the columns fill the width, found by halving (the sum grows
    // with the scale).
    double low = 0, high = 1;
    // Doubles the upper scale until the columns at least fill the width. The cap at a million ends
    // the loop when maxima keep the sum below available.
    while (sum(widthsAt(high)) < available && high < 1e6)
        high *= 2;
    // Forty halvings keep low at a scale whose widths fit. If even the minimums exceed available,
    // low stays 0 and the minimums are used.
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2;
        (sum(widthsAt(mid)) <= available ? low : high) = mid;
    }
    std::vector<int> widths = widthsAt(low);
    const auto open = std::find_if(columns.begin(), columns.end(), [](const ColumnBounds &c) { return c.maxWidth == 0; });
    if (open != columns.end()) {
        const size_t i = size_t(open - columns.begin());
        // Two columns of design width 100, both without a maximum, and 301 pixels: the best scale
        // gives 150 and 150, and the spare pixel makes the first 151. A negative remainder is
        // clamped by bounded.
        widths[i] = bounded(*open, widths[i] + available - sum(widths));
    }
    return widths;
}

} // namespace selection
