/*
 * Keeps an INI file in memory as two parallel lists, decoded text for lookups and the bytes to
 * write back, loaded once by the constructor. Reads search the text; each write changes or inserts
 * lines in both lists, then save rewrites the whole file. Lines never set keep their bytes, though
 * every line is written back ending in CR LF.
 */
#include "store/IniFile.h"

#include "store/Cp1251.h"
#include "store/Error.h"
#include "store/FileErrors.h"
#include "store/OwnerOnly.h"

#include <QFile>
#include <QSaveFile>

IniFile::IniFile(const QString &path) : m_path(path) { load(); }

// A missing or unreadable file leaves both lists empty, so every read gives its default and the
// first write creates the file.
void IniFile::load()
{
    m_lines.clear();
    m_raw.clear();
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    m_raw = file.readAll().split('\n');
    // Splitting leaves an empty last element after a final LF ("a\nb\n" gives "a", "b", "");
    // dropping it stops each save from adding a blank line.
    if (!m_raw.isEmpty() && m_raw.last().isEmpty())
        m_raw.removeLast();
    // A line ends with LF or CR LF; a CR anywhere else is part of the line and is kept.
    for (QByteArray &line : m_raw) {
        if (line.endsWith('\r'))
            line.chop(1);
        m_lines << cp1251::decode(line);
    }
}

void IniFile::save() const
{
    QByteArray bytes;
    for (const QByteArray &line : m_raw)
        bytes += line + "\r\n";
    QSaveFile file(m_path);
    // Unbuffered, or a full disk at the commit would leave a cut file in place of the settings.
    const bool opened = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    // The file may hold a server account's password.
    if (opened)
        store::restrictToOwner(file);
    // lastFileError reads errno, so it runs right after the failing step, before anything else can
    // change it.
    if (!opened || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(store::lastFileError(m_path, store::FileAccess::Write));
}

void IniFile::setLine(qsizetype index, const QString &line, const QByteArray &bytes)
{
    // Both lists change at the same index so that m_lines[i] and m_raw[i] always describe the same
    // line.
    m_lines[index] = line;
    m_raw[index] = bytes;
}

void IniFile::insertLine(qsizetype index, const QString &line, const QByteArray &bytes)
{
    m_lines.insert(index, line);
    m_raw.insert(index, bytes);
}

namespace {

bool isSectionHeader(const QString &line, QString *name = nullptr)
{
    // Spaces around the brackets and the name are ignored: "  [ Main ]  " is the section "Main".
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')))
        return false;
    if (name)
        *name = t.mid(1, t.size() - 2).trimmed();
    return true;
}

} // namespace

qsizetype IniFile::findSection(const QString &section) const
{
    QString name;
    // The first header of that name wins; a later section of the same name is never read or
    // written.
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        if (isSectionHeader(m_lines[i], &name) && name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

qsizetype IniFile::findKey(qsizetype sectionLine, const QString &key) const
{
    for (qsizetype i = sectionLine + 1; i < m_lines.size() && !isSectionHeader(m_lines[i]); ++i) {
        const QString &line = m_lines[i];
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq > 0 skips a line that begins with '=', which has no key; the scan stops at the next
        // header, and the first matching line wins.
        if (eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const qsizetype s = findSection(section);
    const qsizetype k = s < 0 ? -1 : findKey(s, key);
    if (k < 0)
        return defaultValue;
    const QString &line = m_lines[k];
    // The value is everything after the first '=', spaces included: "Name = x" gives " x";
    // readInteger trims before parsing.
    return line.mid(line.indexOf(QLatin1Char('=')) + 1);
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    bool ok = false;
    const int value = readString(section, key, QString()).trimmed().toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // The whole line is rebuilt from the caller's key and value, so an existing key's spelling and
    // spacing are replaced.
    const QString line = key + QLatin1Char('=') + value;
    const QString header = QLatin1Char('[') + section + QLatin1Char(']');
    // Text the file's code page cannot hold, and a line end that would cut the value in two,
    // are refused before anything changes; lines that are not written keep their bytes as they
    // were, even bytes the code page leaves unassigned.
    for (const QString &written : {line, header})
        if (written.contains(QLatin1Char('\n')) || written.contains(QLatin1Char('\r')))
            throw Error(QStringLiteral("Не удается записать файл %1: в параметре %2 есть перевод строки").arg(m_path, key));
    QByteArray bytes, headerBytes;
    try {
        bytes = cp1251::encode(line);
        headerBytes = cp1251::encode(header);
    } catch (const Error &e) {
        throw Error(QStringLiteral("Не удается записать файл %1: %2").arg(m_path, e.message()));
    }
    qsizetype s = findSection(section);
    if (s < 0) {
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            insertLine(m_lines.size(), QString(), QByteArray());
        insertLine(m_lines.size(), header, headerBytes);
        insertLine(m_lines.size(), line, bytes);
    } else if (const qsizetype k = findKey(s, key); k >= 0) {
        setLine(k, line, bytes);
    } else {
        // After the section's last non-blank line.
        qsizetype end = s + 1;
        while (end < m_lines.size() && !isSectionHeader(m_lines[end]))
            ++end;
        // Example: "[A]", "x=1", "", "[B]" with s = 0: the first loop stops at 3, the header; this
        // one steps back over the blank to 2, so "y=2" lands after "x=1" and the blank stays
        // before "[B]".
        while (end > s + 1 && m_lines[end - 1].trimmed().isEmpty())
            --end;
        insertLine(end, line, bytes);
    }
    save();
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
