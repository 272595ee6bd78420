/*
 * Mounts a tmpfs of the requested size on a fresh temporary folder, detaches it on destruction,
 * and measures or uses up the free space of any folder through statvfs and a preallocated filler
 * file.
 */
#include "SmallDisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace testenv {

SmallDisk::SmallDisk(const QString &size, bool readOnly)
    : m_dir(QDir::tempPath() + QStringLiteral("/talvira-disk-XXXXXX"))
{
    const QByteArray target = QFile::encodeName(m_dir.path());
    // mode=0777 opens the mount's root to every user.
    const QByteArray options = "size=" + size.toLatin1() + ",mode=0777";
    if (::mount("tmpfs", target.constData(), "tmpfs", readOnly ? MS_RDONLY : 0, options.constData()) == 0)
        m_mounted = true;
    else
        m_whyNot = QString::fromLocal8Bit(std::strerror(errno));
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

qint64 SmallDisk::freeBytesOn(const QString &folder)
{
    struct statvfs fs = {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return -1;
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

void SmallDisk::fillLeaving(const QString &folder, qint64 leave)
{
    const QByteArray filler = QFile::encodeName(folder + QStringLiteral("/filler"));
    ::unlink(filler.constData());
    const qint64 take = freeBytesOn(folder) - leave;
    if (take <= 0)
        return;
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT, 0600);
    if (fd >= 0) {
        [[maybe_unused]] const int rc = ::posix_fallocate(fd, 0, take);
        ::close(fd);
    }
}

} // namespace testenv
