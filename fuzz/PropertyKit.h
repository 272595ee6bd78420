#pragma once

// Helpers the property checks share; not used outside fuzz/.
#include "fuzz/Properties.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace fuzz {

inline void require(bool holds, const QString &what)
{
    if (!holds)
        throw Broken(what);
}

// Bytes shown in a message: printable ASCII as is, anything else as \xNN; cut after 200 bytes.
QString shownBytes(QByteArrayView bytes);
QString shown(const QString &text);

// The input cut at NUL bytes into `count` fields; the last takes the rest, missing ones are empty.
QList<QByteArray> fields(QByteArrayView input, int count);
// Little-endian numbers taken from a field one after another; 0 once it runs out.
class Numbers
{
public:
    explicit Numbers(QByteArrayView bytes) : m_bytes(bytes) {}
    quint8 byte();
    qint32 int32();

private:
    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
};

// A file in this process's own temporary folder.
QString scratchFile(const QString &name);
void writeFile(const QString &path, QByteArrayView bytes);
QByteArray readFile(const QString &path);

// The checks, one per target.
void checkSelectionFile(QByteArrayView input);
void checkBackupScript(QByteArrayView input);
void checkFileName(QByteArrayView input);
void checkIniFile(QByteArrayView input);
void checkCodePage(QByteArrayView input);
void checkSearchConditions(QByteArrayView input);
void checkJpeg(QByteArrayView input);
void checkJpeg2000(QByteArrayView input);
void checkTiff(QByteArrayView input);
void checkPng(QByteArrayView input);
void checkBmp(QByteArrayView input);

} // namespace fuzz
