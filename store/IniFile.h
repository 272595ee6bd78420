#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A Windows-style INI file in Windows-1251: "[Section]" lines, then "key=value" lines. Section
// and key names are found without regard to case, a value is the rest of its line as written.
// Every write reaches the file at once; the file is created only by a write, and sections and
// keys the program does not know are kept when it is rewritten, byte for byte (a byte the code
// page leaves unassigned reads as U+FFFD but is written back as it was). The file is written
// through a temporary one that takes its name, readable and writable by its owner only.
class IniFile
{
public:
    explicit IniFile(const QString &path);

    const QString &path() const { return m_path; }

    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    // A value that is not a decimal integer gives the default.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // True for any non-zero integer.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

    // Throws Error when the file cannot be written.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

private:
    void load();
    void save() const;
    // Index of the section's header line, or -1.
    qsizetype findSection(const QString &section) const;
    // Index of the key's line within the section, or -1.
    qsizetype findKey(qsizetype sectionLine, const QString &key) const;

    void setLine(qsizetype index, const QString &line, const QByteArray &bytes);
    void insertLine(qsizetype index, const QString &line, const QByteArray &bytes);

    QString m_path;
    QStringList m_lines;     // as text, for finding sections and keys
    QList<QByteArray> m_raw; // as the file holds them, written back unchanged unless set

};
