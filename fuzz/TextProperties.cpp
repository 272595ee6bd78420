// The checks of the text parsers: selection files, backups, file names, Vorlan.ini and the code
// page.
#include "fuzz/PropertyKit.h"

#include "admin/Restore.h"
#include "intake/FileNameRules.h"
#include "publish/Selection.h"
#include "store/Cp1251.h"
#include "store/Error.h"
#include "store/IniFile.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace fuzz {

// ---------------------------------------------------------------- selection files

// A selection file that opens can be saved again, and the saved file opens as the same selection.
void checkSelectionFile(QByteArrayView input)
{
    const QString path = scratchFile(QStringLiteral("selection.txt"));
    writeFile(path, input);
    selection::SelectionFile first;
    try {
        first = selection::readSelectionFile(path);
    } catch (const Error &) {
        return; // not a selection: refused with a message
    }
    try {
        selection::writeSelectionFile(path, first);
    } catch (const Error &e) {
        throw Broken(QStringLiteral("a selection read from a file cannot be saved: ") + e.message());
    }
    selection::SelectionFile again;
    try {
        again = selection::readSelectionFile(path);
    } catch (const Error &e) {
        throw Broken(QStringLiteral("the saved selection does not open: ") + e.message());
    }
    require(again.title == first.title && again.ids == first.ids,
            QStringLiteral("the saved selection reads back as «%1» / «%2», not «%3» / «%4»")
                .arg(shown(again.title), shown(again.ids), shown(first.title), shown(first.ids)));
    require(again.replacedInTitle == 0, QStringLiteral("the saved title still holds bytes the code page lacks"));
}

// ---------------------------------------------------------------- backup scripts

namespace {

// Hands out its bytes a few at a time, as a pipe or a slow disk may: 1 to `most` bytes a read,
// the sizes varying from read to read.
class PieceDevice final : public QIODevice
{
public:
    PieceDevice(const QByteArray &bytes, qint64 most) : m_bytes(bytes), m_most(most)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_pos + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 piece = 1 + (m_bytes.size() + 7 * qint64(m_reads)) % m_most;
        const qint64 n = std::min({maxSize, piece, qint64(m_bytes.size()) - m_pos});
        std::memcpy(data, m_bytes.constData() + m_pos, size_t(n));
        m_pos += n;
        ++m_reads;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray &m_bytes;
    qint64 m_most;
    qint64 m_pos = 0;
    int m_reads = 0;
};

QList<admin::ScriptReader::Statement> statementsOf(QIODevice &device)
{
    QList<admin::ScriptReader::Statement> out;
    admin::ScriptReader reader(device);
    admin::ScriptReader::Statement s;
    while (reader.next(s))
        out << s;
    return out;
}

bool same(const admin::ScriptReader::Statement &a, const admin::ScriptReader::Statement &b)
{
    return a.text == b.text && a.number == b.number && a.line == b.line && a.terminated == b.terminated;
}

} // namespace

// The statements of a backup are the same whether the file comes whole or in small pieces;
// they are numbered in order, start on lines of the file in order, and only the last may lack
// its semicolon.
void checkBackupScript(QByteArrayView input)
{
    const QByteArray bytes = input.toByteArray();
    QByteArray copy = bytes;
    QBuffer whole(&copy);
    whole.open(QIODevice::ReadOnly);
    const QList<admin::ScriptReader::Statement> expected = statementsOf(whole);

    const int lines = int(bytes.count('\n')) + 1;
    int lastLine = 1;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const admin::ScriptReader::Statement &s = expected[i];
        require(s.number == i + 1, QStringLiteral("statement %1 is numbered %2").arg(i + 1).arg(s.number));
        require(s.line >= lastLine && s.line <= lines,
                QStringLiteral("statement %1 starts on line %2, after line %3 of %4").arg(i + 1).arg(s.line).arg(lastLine).arg(lines));
        require(s.terminated || i + 1 == expected.size(),
                QStringLiteral("statement %1 lacks its semicolon but is not the last").arg(i + 1));
        lastLine = s.line;
    }
    // A byte at a time for short inputs, pieces of up to 61 bytes for all. (The reader asks for
    // a megabyte at each read, which the sanitizer makes slow.)
    for (const qint64 most : {bytes.size() <= 64 ? qint64(1) : qint64(0), qint64(61)}) {
        if (most == 0)
            continue;
        PieceDevice device(bytes, most);
        const QList<admin::ScriptReader::Statement> got = statementsOf(device);
        bool equal = got.size() == expected.size();
        for (qsizetype i = 0; equal && i < got.size(); ++i)
            equal = same(got[i], expected[i]);
        require(equal, QStringLiteral("read up to %1 bytes at a time: %2 statements, whole: %3")
                           .arg(most)
                           .arg(got.size())
                           .arg(expected.size()));
    }
}

// ---------------------------------------------------------------- file names

namespace {

const QStringList kMarkers = {QStringLiteral("ф"), QStringLiteral("оп"), QStringLiteral("о"), QStringLiteral("д"),
                              QStringLiteral("л")};

// A piece that a name carries through unchanged: no dot, no blank at either end, not a marker.
bool plainPiece(const QString &piece)
{
    if (piece.isEmpty() || piece.contains(QLatin1Char('.')) || piece.trimmed() != piece || piece.front().unicode() <= 0x20)
        return false;
    for (const QString &m : kMarkers)
        if (piece.compare(m, Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

void requireFieldShape(const QString &what, const QString &value, const QString &name)
{
    require(!value.contains(QLatin1Char('.')) && value.trimmed() == value,
            QStringLiteral("«%1» gives %2 «%3»").arg(shown(name), what, shown(value)));
}

} // namespace

// Any name either parses or is refused with a message naming it; a shelf mark part never holds
// a dot or blanks at its ends; a name written from plain parts reads back as those parts.
void checkFileName(QByteArrayView input)
{
    const QString name = QString::fromUtf8(input);
    try {
        const images::ParsedFileName p = images::ParseFileName(name);
        requireFieldShape(QStringLiteral("fond"), p.fnum, name);
        requireFieldShape(QStringLiteral("inventory"), p.onum, name);
        requireFieldShape(QStringLiteral("unit"), p.dnum, name);
        require(p.caption.isEmpty() || p.caption.endsWith(QStringLiteral(". ")),
                QStringLiteral("«%1» gives the title «%2»").arg(shown(name), shown(p.caption)));
    } catch (const Error &e) {
        require(e.message().contains(name), QStringLiteral("the message does not name the file: ") + e.message());
    }

    // The same bytes as the parts of a name: fond, inventory, unit, sheet, then title pieces.
    const QList<QByteArray> parts = fields(input, 7);
    QStringList shelf, title;
    for (qsizetype i = 0; i < 3; ++i)
        shelf << QString::fromUtf8(parts[i]);
    for (qsizetype i = 4; i < parts.size(); ++i)
        if (!parts[i].isEmpty())
            title << QString::fromUtf8(parts[i]);
    if (!std::all_of(shelf.begin(), shelf.end(), plainPiece) || !std::all_of(title.begin(), title.end(), plainPiece))
        return;
    const qint32 sheet = Numbers(parts[3]).int32();
    QString written = QStringLiteral("Ф.") + shelf[0] + QStringLiteral(".Оп.") + shelf[1] + QStringLiteral(".Д.") + shelf[2]
                      + QStringLiteral(".Л.") + QString::number(sheet);
    QString caption;
    for (const QString &piece : title) {
        written += QLatin1Char('.') + piece;
        caption += piece + QStringLiteral(". ");
    }
    written += QStringLiteral(".jpg");
    const images::ParsedFileName p = images::ParseFileName(written);
    require(p.fnum == shelf[0] && p.onum == shelf[1] && p.dnum == shelf[2] && p.list == sheet && p.caption == caption,
            QStringLiteral("«%1» reads as %2 / %3 / %4 / %5 / «%6»")
                .arg(shown(written), shown(p.fnum), shown(p.onum), shown(p.dnum))
                .arg(p.list)
                .arg(shown(p.caption)));
}

// ---------------------------------------------------------------- Vorlan.ini

namespace {

// Lines as the file holds them, without their ends (LF, or CR LF).
QList<QByteArray> linesOf(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

// A section or key name the program could use.
bool plainName(const QString &name)
{
    if (name.isEmpty() || name.trimmed() != name)
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('=') || c == QLatin1Char('[') || c == QLatin1Char(']') || c.unicode() < 0x20)
            return false;
    return true;
}

bool hasLineEnd(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// `after` is `before` with the key's line set, inserted, or appended with its section header.
bool onlyTheKeyChanged(const QList<QByteArray> &before, const QList<QByteArray> &after, const QByteArray &keyLine,
                       const QByteArray &header)
{
    const qsizetype n = before.size();
    if (after.size() == n) {
        qsizetype changed = 0;
        for (qsizetype i = 0; i < n; ++i)
            if (after[i] != before[i])
                changed += after[i] == keyLine ? 1 : 2;
        return changed <= 1;
    }
    if (after.size() == n + 1) {
        qsizetype i = 0;
        while (i < n && after[i] == before[i])
            ++i;
        return after[i] == keyLine && after.mid(i + 1) == before.mid(i);
    }
    if (after.mid(0, n) != before)
        return false;
    const QList<QByteArray> added = after.mid(n);
    return added == QList<QByteArray>{header, keyLine} || added == QList<QByteArray>{QByteArray(), header, keyLine};
}

} // namespace

// Any file reads; a key written reads back from the file as written, and every other line keeps
// its bytes. A write that is refused leaves the file as it was.
void checkIniFile(QByteArrayView input)
{
    const QList<QByteArray> parts = fields(input, 4);
    const QString section = QString::fromUtf8(parts[1]);
    const QString key = QString::fromUtf8(parts[2]);
    const QString value = QString::fromUtf8(parts[3]);
    const QString path = scratchFile(QStringLiteral("Vorlan.ini"));
    writeFile(path, parts[0]);

    IniFile ini(path);
    (void)ini.readString(section, key, QString());
    (void)ini.readInteger(section, key, 0);
    if (!plainName(section) || !plainName(key))
        return;
    try {
        ini.writeString(section, key, value);
    } catch (const Error &) {
        require(readFile(path) == parts[0], QStringLiteral("a refused write changed the file"));
        require(hasLineEnd(value) || !cp1251::firstUnencodable(section + key + value).isEmpty(),
                QStringLiteral("«%1» = «%2» in [%3] was refused").arg(shown(key), shown(value), shown(section)));
        return;
    }
    require(!hasLineEnd(value), QStringLiteral("a value with a line end was written: ") + shown(value));
    const QString read = IniFile(path).readString(section, key, QStringLiteral("\x01(none)"));
    require(read == value, QStringLiteral("[%1] %2 was written as «%3» and reads back as «%4»")
                               .arg(shown(section), shown(key), shown(value), shown(read)));
    require(onlyTheKeyChanged(linesOf(parts[0]), linesOf(readFile(path)), cp1251::encode(key + QLatin1Char('=') + value),
                              cp1251::encode(QLatin1Char('[') + section + QLatin1Char(']'))),
            QStringLiteral("writing [%1] %2 changed other lines: %3").arg(shown(section), shown(key), shownBytes(readFile(path))));
}

// ---------------------------------------------------------------- the code page

// Bytes read as text are written back as the same bytes (the unassigned 0x98 is refused by name);
// text is written when every character has a byte, and then reads back as itself.
void checkCodePage(QByteArrayView input)
{
    const QString text = cp1251::decode(input.data(), input.size());
    require(text.size() == input.size(), QStringLiteral("%1 bytes read as %2 characters").arg(input.size()).arg(text.size()));
    for (qsizetype i = 0; i < input.size(); ++i)
        require((static_cast<unsigned char>(input[i]) < 0x80) == (text[i].unicode() < 0x80),
                QStringLiteral("byte %1 read as U+%2").arg(static_cast<unsigned char>(input[i]), 2, 16).arg(text[i].unicode(), 4, 16));
    try {
        const QByteArray back = cp1251::encode(text);
        require(back == input.toByteArray(), QStringLiteral("bytes written back differ: ") + shownBytes(back));
        require(!input.contains('\x98'), QStringLiteral("0x98 was written back"));
    } catch (const Error &e) {
        require(input.contains('\x98') && e.message().contains(QStringLiteral("U+FFFD")),
                QStringLiteral("bytes read could not be written back: ") + e.message());
    }

    // The same bytes as UTF-16 text, as typed or pasted.
    QString typed(input.size() / 2, Qt::Uninitialized);
    std::memcpy(typed.data(), input.data(), size_t(typed.size()) * 2);
    const QString bad = cp1251::firstUnencodable(typed);
    try {
        const QByteArray bytes = cp1251::encode(typed);
        require(bad.isEmpty(), QStringLiteral("«%1» was written though it has no byte").arg(shown(bad)));
        require(cp1251::decode(bytes) == typed, QStringLiteral("text written reads back otherwise: ") + shown(typed));
    } catch (const Error &e) {
        require(!bad.isEmpty() && e.message().contains(bad),
                QStringLiteral("text refused without naming its character: ") + e.message());
    }
}

} // namespace fuzz
