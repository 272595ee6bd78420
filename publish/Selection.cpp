#include "publish/Selection.h"

#include "images/ImageStore.h"
#include "store/Cp1251.h"
#include "store/Error.h"
#include "store/FileErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <numeric>

namespace selection {
namespace {

const QString kSeparator = QStringLiteral(", ");

// A selection file is two lines. 8 MB holds the ids of 700 000 documents, more than any
// catalogue of this kind has; a larger file is not a selection, and reading it would stall.
constexpr qint64 kMaxFileSize = qint64(8) * 1024 * 1024;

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
    return ids + kSeparator + added;
}

QString removed(const QString &ids, qint64 id)
{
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
        return s.remove(inside, d.size() + 2);
    }
    return ids;
}

bool contains(const QString &ids, qint64 id)
{
    const QString d = QString::number(id);
    return ids == d || ids.endsWith(QLatin1Char(' ') + d) || ids.startsWith(d + QLatin1Char(','))
           || ids.contains(QLatin1Char(' ') + d + QLatin1Char(','));
}

QString filterFor(const QString &ids)
{
    if (ids.isEmpty() || !isIdsText(ids))
        throw Error(badIdsMessage());
    return QStringLiteral("id IN (") + ids + QLatin1Char(')');
}

QByteArray selectionFileBytes(const SelectionFile &file)
{
    return cp1251::encode(file.title) + QByteArrayLiteral("\r\n") + file.ids.toLatin1();
}

namespace {

QString shownPath(const QString &path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()); }

Error notASelection(const QString &path, const QString &why)
{
    return Error(QStringLiteral("Файл «%1» не является подборкой: %2. Подборка не изменена.")
                     .arg(QFileInfo(path).fileName(), why));
}

Error tooLarge(const QString &path)
{
    return notASelection(path, QStringLiteral("он больше %1 МБ, а подборка такой не бывает").arg(kMaxFileSize / (1024 * 1024)));
}

// The bytes of a regular file. The file is opened without waiting (a FIFO would wait for a
// writer for ever) and checked to be a regular file before a byte is read: a FIFO, a device or
// a folder gets a message naming it.
QByteArray readRegularFile(const QString &path)
{
    errno = 0;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw Error(store::lastFileError(path, store::FileAccess::Read));
    QFile in;
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw Error(store::lastFileError(path, store::FileAccess::Read));
    }
    struct stat about = {};
    if (::fstat(fd, &about) != 0)
        throw Error(store::lastFileError(path, store::FileAccess::Read));
    if (S_ISDIR(about.st_mode))
        throw Error(QStringLiteral("«%1» — это папка, а не файл подборки. Выберите файл подборки (*.txt). "
                                   "Подборка не изменена.")
                        .arg(shownPath(path)));
    if (!S_ISREG(about.st_mode)) {
        const QString kind = S_ISFIFO(about.st_mode) ? QStringLiteral("канал (FIFO)")
                             : S_ISCHR(about.st_mode) || S_ISBLK(about.st_mode) ? QStringLiteral("устройство")
                                                                                : QStringLiteral("не обычный файл");
        throw Error(QStringLiteral("«%1» — %2, а не файл подборки: подборку из него прочитать нельзя. "
                                   "Подборка не изменена.")
                        .arg(shownPath(path), kind));
    }
    // The size is checked before reading, and the read stops past the bound should the file grow.
    if (about.st_size > kMaxFileSize)
        throw tooLarge(path);
    const QByteArray bytes = in.read(kMaxFileSize + 1);
    if (in.error() != QFileDevice::NoError)
        throw Error(store::lastFileError(path, store::FileAccess::Read));
    if (bytes.size() > kMaxFileSize)
        throw tooLarge(path);
    return bytes;
}

// The longest run of decimal digits in the bytes.
qsizetype longestDigitRun(const QByteArray &bytes)
{
    qsizetype longest = 0, run = 0;
    for (const char c : bytes) {
        run = c >= '0' && c <= '9' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

} // namespace

SelectionFile readSelectionFile(const QString &path)
{
    const QByteArray bytes = readRegularFile(path);

    // One line from `from`, without its end: CR LF, LF or a bare CR (old Mac editors and some
    // mail programs end lines so); `from` moves past the line end.
    const auto line = [&bytes](qsizetype &from) {
        if (from >= bytes.size())
            return QByteArray();
        qsizetype end = from;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        const QByteArray text = bytes.mid(from, end - from);
        from = end < bytes.size() ? end + 1 : end;
        if (end < bytes.size() && bytes[end] == '\r' && from < bytes.size() && bytes[from] == '\n')
            ++from;
        return text;
    };
    qsizetype pos = 0;
    const QByteArray title = line(pos);
    const QByteArray ids = line(pos);
    if (title.size() > kMaxTitleLength)
        throw notASelection(path, QStringLiteral("его первая строка, название подборки, длиннее %1 знаков")
                                      .arg(kMaxTitleLength));
    if (longestDigitRun(ids) > kMaxIdDigits)
        throw notASelection(path, QStringLiteral("во второй строке номер документа длиннее %1 цифр").arg(kMaxIdDigits));
    SelectionFile file;
    file.title = cp1251::decode(title);
    for (QChar &c : file.title) {
        if (c == QChar::ReplacementCharacter) {
            c = QLatin1Char('?');
            ++file.replacedInTitle;
        }
    }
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
    const QByteArray bytes = selectionFileBytes(file);
    // Never a file that Open would refuse.
    if (bytes.size() > kMaxFileSize)
        throw Error(QStringLiteral("Подборка слишком велика, чтобы сохранить её в файл (больше %1 МБ). Файл не записан.")
                        .arg(kMaxFileSize / (1024 * 1024)));
    store::writeWholeFile(path, bytes);
}

QString withTextExtension(const QString &fileName)
{
    if (fileName.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + QStringLiteral(".txt");
}

QString selectionFileName(const QString &title)
{
    constexpr qsizetype kMaxName = 100;
    QString name;
    bool replaced = false;
    for (const QChar c : title.simplified()) {
        const bool kept = c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-')
                          || c == QLatin1Char('_') || c == QLatin1Char(',');
        if (kept) {
            name += c;
            replaced = false;
        } else if (!replaced) {
            name += QLatin1Char('_');
            replaced = true;
        }
    }
    // A character outside the basic plane is a pair of surrogates, neither a letter: "_".
    name = name.left(kMaxName).trimmed();
    while (name.startsWith(QLatin1Char('_')) || name.endsWith(QLatin1Char('_'))) {
        name = name.startsWith(QLatin1Char('_')) ? name.mid(1) : name.chopped(1);
        name = name.trimmed();
    }
    return name.isEmpty() ? QStringLiteral("Подборка") : name;
}

QString exportCaption(const QString &caption)
{
    constexpr qsizetype kMaxCaption = 120;
    qsizetype length = std::min(caption.size(), kMaxCaption);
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
    return images::fitFileName(stem, 255 - int(extension.size())) + extension;
}

std::vector<int> fitColumnWidths(const std::vector<ColumnBounds> &columns, int available)
{
    const auto bounded = [](const ColumnBounds &c, int w) {
        if (c.maxWidth > 0)
            w = std::min(w, c.maxWidth);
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
    while (sum(widthsAt(high)) < available && high < 1e6)
        high *= 2;
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2;
        (sum(widthsAt(mid)) <= available ? low : high) = mid;
    }
    std::vector<int> widths = widthsAt(low);
    const auto open = std::find_if(columns.begin(), columns.end(), [](const ColumnBounds &c) { return c.maxWidth == 0; });
    if (open != columns.end()) {
        const size_t i = size_t(open - columns.begin());
        widths[i] = bounded(*open, widths[i] + available - sum(widths));
    }
    return widths;
}

} // namespace selection
