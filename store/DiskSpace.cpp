/*
 * Measures free space on a folder's file system and refuses, with an Error, a write that would not
 * fit. freeSpace uses an installed probe when there is one and statvfs otherwise. requireRoomFor
 * compares that figure with roomForWrite.
 */
#include "store/DiskSpace.h"

#include "store/Error.h"

#include <QDir>
#include <QFile>

#include <sys/statvfs.h>

namespace store {

namespace {

std::function<qint64(const QString &)> &probe()
{
    // Function-local static: the probe set by setFreeSpaceProbe lasts for the process, and an
    // empty one means the real figure is used.
    static std::function<qint64(const QString &)> p;
    return p;
}

QString megabytes(qint64 bytes)
{
    // Bytes to mebibytes with one decimal: 1572864 gives "1.5".
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

} // namespace

qint64 freeSpace(const QString &path)
{
    if (probe())
        return probe()(path);
    struct statvfs info = {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // Blocks available to unprivileged processes times the fragment size.
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

void setFreeSpaceProbe(std::function<qint64(const QString &)> p) { probe() = std::move(p); }

void requireRoomFor(const QString &folder, qint64 bytes)
{
    const qint64 free = freeSpace(folder);
    const qint64 needed = roomForWrite(bytes);
    // An unknown amount (-1) lets the write go ahead. A 10 MB write needs 2 × 10 + 48 = 68 MB.
    if (free < 0 || free >= needed)
        return;
    throw Error(QStringLiteral("Недостаточно места на диске для записи в каталог: в папке данных %1 "
                               "свободно %2 МБ, а нужно не менее %3 МБ. Ничего не сохранено. "
                               "Освободите место на диске и повторите.")
                    .arg(QDir::toNativeSeparators(folder), megabytes(free), megabytes(needed)));
}

} // namespace store
