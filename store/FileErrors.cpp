/*
 * Turns failed file operations into messages for the user. writeWholeFile and readWholeFile zero
 * errno, try the operation and, on failure, ask lastFileError for the text. lastFileError picks an
 * error number: EISDIR for a path that is a folder, the errno left by the failed call, or else
 * what examined finds on disk. fileErrorMessage maps that number to a sentence naming the file or
 * its folder. Zeroing errno first is what lets a leftover value be told apart from a real one.
 */
#include "store/FileErrors.h"

#include "store/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <sys/statvfs.h>
#include <unistd.h>

namespace store {

namespace {

// The native-separator path wrapped in guillemets.
QString quoted(const QString &path) { return QStringLiteral("«") + QDir::toNativeSeparators(path) + QStringLiteral("»"); }

// The error number that the disk shows for a failure the system did not number: a path that is a
// folder, a missing folder, a read-only or full file system, a folder without the right to write.
int examined(const QString &path, FileAccess access)
{
    const QFileInfo info(path);
    // For reading, only the file's own existence and readability count.
    if (access == FileAccess::Read) {
        if (!info.exists())
            return ENOENT;
        return info.isReadable() ? 0 : EACCES;
    }
    // A folder cannot be created where a non-folder entry already has that name.
    if (access == FileAccess::CreateFolder && info.exists() && !info.isDir())
        return EEXIST;
    const QString folder = info.absolutePath();
    // Writing needs the parent folder: ENOTDIR when something else stands there, ENOENT when
    // nothing does.
    if (!QFileInfo(folder).isDir())
        return QFileInfo::exists(folder) ? ENOTDIR : ENOENT;
    const QByteArray name = QFile::encodeName(folder);
    struct statvfs fs = {};
    // If statvfs itself fails, these two checks are skipped and the write-permission check still
    // runs.
    if (::statvfs(name.constData(), &fs) == 0) {
        if (fs.f_flag & ST_RDONLY)
            return EROFS;
        // Full only when no block at all is left for unprivileged processes.
        if (fs.f_bavail == 0)
            return ENOSPC;
    }
    // The errno set by access, such as EACCES, is passed on as the cause.
    if (::access(name.constData(), W_OK) != 0)
        return errno;
    // 0 means nothing was found, and the message then says the system gave no reason.
    return 0;
}

} // namespace

QString fileErrorMessage(const QString &path, int errorNumber, FileAccess access)
{
    const QString file = quoted(path);
    const QString folder = quoted(QFileInfo(path).absolutePath());
    const bool read = access == FileAccess::Read;
    const bool makingFolder = access == FileAccess::CreateFolder;
    // What was not done, for the messages that tell the cause first.
    const QString notDone = read           ? QStringLiteral("файл %1 не прочитан").arg(file)
                            : makingFolder ? QStringLiteral("папка %1 не создана").arg(file)
                                           : QStringLiteral("файл %1 не записан").arg(file);
    switch (errorNumber) {
    case ENOSPC:
        return (makingFolder ? QStringLiteral("Недостаточно места на диске для папки %1.")
                             : QStringLiteral("Недостаточно места на диске для файла %1."))
                   .arg(file)
               + QStringLiteral(" Освободите место на диске и повторите.");
    case EDQUOT:
        return QStringLiteral("Исчерпана дисковая квота пользователя: %1. Освободите место или попросите "
                              "администратора увеличить квоту.")
            .arg(notDone);
    case EACCES:
    case EPERM:
        // No advice about rights is added for reading.
        return (read           ? QStringLiteral("Нет прав на чтение файла %1.")
                : makingFolder ? QStringLiteral("Нет прав на создание папки %1.")
                               : QStringLiteral("Нет прав на запись файла %1."))
                   .arg(file)
               + (read ? QString() : QStringLiteral(" Выберите другую папку или попросите администратора дать права на запись."));
    case EROFS:
        return QStringLiteral("Диск с папкой %1 доступен только для чтения: %2. Выберите другую папку.").arg(folder, notDone);
    case ENOENT:
        // For a write, ENOENT is blamed on the parent folder, since that is what examined checks.
        return read ? QStringLiteral("Файл %1 не найден.").arg(file)
                    : QStringLiteral("Папка %1 не найдена: %2.").arg(folder, notDone);
    case ENOTDIR:
        return QStringLiteral("Путь %1 ведёт не к папке: %2.").arg(folder, notDone);
    case EISDIR:
        return QStringLiteral("%1 — это папка, а не файл.").arg(file);
    case EEXIST:
        return QStringLiteral("Файл с именем %1 уже есть: %2.").arg(file, notDone);
    case EIO:
        return QStringLiteral("Ошибка ввода-вывода: %1. Диск неисправен или отключён.").arg(notDone);
    case EFBIG:
        return QStringLiteral("Файл %1 слишком велик для файловой системы этого диска.").arg(file);
    case ENAMETOOLONG:
        return QStringLiteral("Слишком длинное имя: %1.").arg(notDone);
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Открыто слишком много файлов: %1. Закройте лишние программы и повторите.").arg(notDone);
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("Файл %1 занят другой программой.").arg(file);
    case ENOMEM:
        return QStringLiteral("Недостаточно памяти: %1.").arg(notDone);
    case 0:
        return QStringLiteral("Не удалось выполнить действие: %1 (система не сообщила причину).").arg(notDone);
    default:
        // Unlisted numbers are shown as they are, next to what was not done.
        return QStringLiteral("Не удалось выполнить действие: %1 (системная ошибка номер %2).").arg(notDone).arg(errorNumber);
    }
}

QString lastFileError(const QString &path, FileAccess access)
{
    // Read before any QFileInfo call, which may make system calls of its own that change errno.
    int error = errno;
    // Refused before any system call (QSaveFile does so for a folder): errno is stale then.
    if (access != FileAccess::CreateFolder && QFileInfo(path).isDir())
        error = EISDIR;
    else if (error == 0)
        error = examined(path, access);
    return fileErrorMessage(path, error, access);
}

void writeWholeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // Cleared so that a failure with no system call behind it leaves 0 and sends lastFileError to
    // examine the disk.
    errno = 0;
    // Unbuffered: a buffered QSaveFile writes its last piece while committing and then ignores
    // a failure of that write, renaming a cut file over the previous one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(lastFileError(path, FileAccess::Write));
}

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    errno = 0;
    // errno was zeroed just before, so a failed open is explained by a fresh errno or by examining
    // the file.
    if (!file.open(QIODevice::ReadOnly))
        throw Error(lastFileError(path, FileAccess::Read));
    QByteArray bytes = file.readAll();
    // Read failures are found through error(), not by an empty result, since an empty file reads
    // as empty.
    if (file.error() != QFileDevice::NoError)
        throw Error(lastFileError(path, FileAccess::Read));
    return bytes;
}

} // namespace store
