/*
 * Finds and opens image files whose names may be stored on disk as bytes that are not UTF-8.
 * folderEntries lists a folder's raw names with their text read by decodeFileName; findSourceFile
 * walks a path up to a part that exists and back down, matching entries by their text;
 * openSourceFile opens the resulting bytes on disk.
 */
#include "images/SourceFile.h"

#include "store/Cp1251.h"
#include "store/Error.h"
#include "store/FileErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace images {

QByteArray SourceFile::pathOnDisk() const { return localPath.isEmpty() ? QFile::encodeName(name) : localPath; }

void openSourceFile(QFile &file, const SourceFile &source)
{
    const QByteArray path = source.pathOnDisk();
    // Without O_NONBLOCK, opening a pipe would wait for a writer that never comes.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw Error(store::fileErrorMessage(source.name, errno, store::FileAccess::Read));
    struct stat st = {};
    // If fstat fails, st stays zeroed, so the message says the file is not a regular one rather
    // than a folder.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Error(S_ISDIR(st.st_mode)
                        ? QStringLiteral("«%1» — папка, а не файл изображения").arg(source.name)
                        : QStringLiteral("«%1» — не обычный файл (канал, устройство или сокет); "
                                         "изображение из него не читается")
                              .arg(source.name));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // O_NONBLOCK has just been cleared, so reads behave as usual; on success QFile owns the
    // descriptor and closes it, on failure it is closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw Error(store::fileErrorMessage(source.name, EIO, store::FileAccess::Read));
    }
}

QString decodeFileName(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    // The stateless decoder flags any invalid UTF-8 sequence; then the whole name is read as
    // Windows-1251.
    if (!utf8.hasError())
        return text;
    return cp1251::decode(bytes);
}

SourceFile findSourceFile(const QString &path)
{
    if (::access(QFile::encodeName(path).constData(), F_OK) == 0)
        return SourceFile(path);
    // Each part of the path, folders too, may have been written on Windows: it is looked up
    // among the entries of the folder above it.
    const QFileInfo info(path);
    const QString folderPath = info.absolutePath();
    // The recursion stops at the root, whose absolute folder path is itself, e.g. "/".
    const SourceFile folder = folderPath == path ? SourceFile(folderPath) : findSourceFile(folderPath);
    for (const SourceFile &entry : folderEntries(folder))
        if (QFileInfo(entry.name).fileName() == info.fileName())
            return SourceFile(path, entry.localPath);
    // With no matching entry the path is returned as given, so a later open fails under its shown
    // name.
    return SourceFile(path);
}

QList<SourceFile> folderEntries(const SourceFile &folder)
{
    QList<SourceFile> entries;
    const QByteArray path = folder.pathOnDisk();
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(path.constData()), &::closedir);
    if (!dir)
        return entries;
    while (const dirent *entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // The root's entries get no second slash.
        const bool root = path.endsWith('/');
        entries.append(SourceFile(folder.name + (root ? QString() : QStringLiteral("/")) + decodeFileName(name),
                                  path + (root ? QByteArray() : QByteArrayLiteral("/")) + name));
    }
    return entries;
}

} // namespace images
