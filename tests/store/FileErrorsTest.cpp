// What the user reads when a file cannot be read or written: the cause in Russian, with the file.
#include "SmallDisk.h"

#include "store/Error.h"
#include "store/FileErrors.h"
#include "store/IniFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using store::FileAccess;
using store::fileErrorMessage;

namespace {

// A Cyrillic path with Latin letters in its name, so the Latin-letter check below only passes if
// the path is fully stripped.
const QString kFile = QStringLiteral("/home/архив/выгрузка/7_Мост.tiff");
const QString kFolder = QStringLiteral("/home/архив/выгрузка");

// What is left of a message without the paths in it: the words the user reads.
QString words(QString message, const QString &path)
{
    // The full path goes first. Removing the folder first would break the path, leave
    // "/7_Мост.tiff" behind, and its Latin letters would fail the check.
    return message.remove(path).remove(QFileInfo(path).absolutePath());
}

} // namespace

TEST(FileErrors, EachCauseIsSaidInRussianWithTheFile)
{
    struct Case
    {
        // An errno value; 0 stands for a failure where the system gave no cause.
        int error;
        // The same error number reads differently for reading, writing and creating a folder.
        FileAccess access;
        // Expected text, not necessarily the whole message.
        QString says;
    };
    const QList<Case> cases = {
        {ENOSPC, FileAccess::Write, QStringLiteral("Недостаточно места на диске для файла «") + kFile + QStringLiteral("»")},
        {ENOSPC, FileAccess::CreateFolder, QStringLiteral("Недостаточно места на диске для папки «") + kFile + QStringLiteral("»")},
        {EDQUOT, FileAccess::Write, QStringLiteral("Исчерпана дисковая квота пользователя: файл «") + kFile + QStringLiteral("» не записан")},
        {EACCES, FileAccess::Write, QStringLiteral("Нет прав на запись файла «") + kFile + QStringLiteral("»")},
        {EPERM, FileAccess::Write, QStringLiteral("Нет прав на запись файла «") + kFile + QStringLiteral("»")},
        {EACCES, FileAccess::Read, QStringLiteral("Нет прав на чтение файла «") + kFile + QStringLiteral("»")},
        {EACCES, FileAccess::CreateFolder, QStringLiteral("Нет прав на создание папки «") + kFile + QStringLiteral("»")},
        {EROFS, FileAccess::Write,
         QStringLiteral("Диск с папкой «") + kFolder + QStringLiteral("» доступен только для чтения: файл «") + kFile
             + QStringLiteral("» не записан")},
        {ENOENT, FileAccess::Read, QStringLiteral("Файл «") + kFile + QStringLiteral("» не найден")},
        {ENOENT, FileAccess::Write,
         QStringLiteral("Папка «") + kFolder + QStringLiteral("» не найдена: файл «") + kFile + QStringLiteral("» не записан")},
        {EIO, FileAccess::Read, QStringLiteral("Ошибка ввода-вывода: файл «") + kFile + QStringLiteral("» не прочитан")},
        {EIO, FileAccess::Write, QStringLiteral("Ошибка ввода-вывода: файл «") + kFile + QStringLiteral("» не записан")},
        {EISDIR, FileAccess::Write, QStringLiteral("«") + kFile + QStringLiteral("» — это папка, а не файл")},
        {EFBIG, FileAccess::Write, QStringLiteral("Файл «") + kFile + QStringLiteral("» слишком велик")},
        {EMFILE, FileAccess::Read, QStringLiteral("Открыто слишком много файлов: файл «") + kFile + QStringLiteral("» не прочитан")},
        {0, FileAccess::Write, QStringLiteral("файл «") + kFile + QStringLiteral("» не записан (система не сообщила причину)")},
        {EXDEV, FileAccess::Write, QStringLiteral("файл «") + kFile + QStringLiteral("» не записан (системная ошибка номер ")
                                       + QString::number(EXDEV)},
    };
    for (const Case &c : cases) {
        const QString message = fileErrorMessage(kFile, c.error, c.access);
        SCOPED_TRACE(message.toStdString());
        // contains, not equality, so the message may add punctuation or detail around the expected
        // text.
        EXPECT_TRUE(message.contains(c.says)) << c.says.toStdString();
        // No system text: nothing in Latin letters but the path.
        EXPECT_FALSE(words(message, kFile).contains(QRegularExpression(QStringLiteral("[A-Za-z]"))));
    }
}

// Where the system gave no number (Qt refuses a folder before any call), the disk is examined.
TEST(FileErrors, AFailureWithoutANumberIsExaminedOnTheDisk)
{
    QTemporaryDir dir;
    // errno is cleared so a value left by an earlier call cannot decide the message; only the disk
    // is examined.
    errno = 0;
    // The temporary folder itself as a write target gives the folder-not-file message, ending with
    // a full stop.
    EXPECT_EQ(store::lastFileError(dir.path(), FileAccess::Write),
              QStringLiteral("«") + dir.path() + QStringLiteral("» — это папка, а не файл."));
    errno = 0;
    // The parent folder does not exist, which must read the same as ENOENT for both kinds of
    // access.
    const QString missing = dir.filePath(QStringLiteral("нет/файл.txt"));
    EXPECT_EQ(store::lastFileError(missing, FileAccess::Write), fileErrorMessage(missing, ENOENT, FileAccess::Write));
    errno = 0;
    EXPECT_EQ(store::lastFileError(missing, FileAccess::Read), fileErrorMessage(missing, ENOENT, FileAccess::Read));

    // A small disk mounted read-only, to get EROFS from a write that fails without an errno.
    testenv::SmallDisk readOnly(QStringLiteral("1m"), true);
    REQUIRE_MOUNTED(readOnly);
    errno = 0;
    const QString onIt = readOnly.filePath(QStringLiteral("файл.txt"));
    EXPECT_EQ(store::lastFileError(onIt, FileAccess::Write), fileErrorMessage(onIt, EROFS, FileAccess::Write));
}

// The file helpers on real small disks: full, read-only; the previous file stays whole.
TEST(FileErrors, WholeFilesOnAFullOrReadOnlyDisk)
{
    // The default small disk is smaller than the 2 MB written below.
    testenv::SmallDisk disk;
    REQUIRE_MOUNTED(disk);
    const QString path = disk.filePath(QStringLiteral("список.html"));
    store::writeWholeFile(path, "previous");
    try {
        // The write must fail whole with the ENOSPC message instead of leaving a partial file.
        store::writeWholeFile(path, QByteArray(2 * 1024 * 1024, 'x'));
        FAIL() << "two megabytes fitted on one";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), fileErrorMessage(path, ENOSPC, FileAccess::Write));
    }
    // The earlier content survives the failed replacement.
    EXPECT_EQ(store::readWholeFile(path), QByteArray("previous"));
    // Only the target file remains: no temporary copy is left after the failure.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files), QStringList{QStringLiteral("список.html")});

    // A few bytes onto a disk with no room left: refused too, not committed cut.
    const QString ini = disk.filePath(QStringLiteral("Vorlan.ini"));
    // The settings file is written while space remains, so the refused write below can show the
    // old value survives.
    IniFile(ini).writeString(QStringLiteral("MySQL"), QStringLiteral("database"), QStringLiteral("archive"));
    // Fills the disk completely, so even a three-byte write has no room.
    disk.fillLeaving(0);
    try {
        store::writeWholeFile(path, "new");
        FAIL() << "written onto a full disk";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), fileErrorMessage(path, ENOSPC, FileAccess::Write));
    }
    EXPECT_EQ(store::readWholeFile(path), QByteArray("previous"));
    // The settings file alike.
    try {
        IniFile(ini).writeString(QStringLiteral("MySQL"), QStringLiteral("hostname"), QStringLiteral("server"));
        FAIL() << "written onto a full disk";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), fileErrorMessage(ini, ENOSPC, FileAccess::Write));
    }
    // The refused settings write leaves the earlier key readable.
    EXPECT_EQ(IniFile(ini).readString(QStringLiteral("MySQL"), QStringLiteral("database"), {}), QStringLiteral("archive"));

    testenv::SmallDisk readOnly(QStringLiteral("1m"), true);
    REQUIRE_MOUNTED(readOnly);
    const QString there = readOnly.filePath(QStringLiteral("список.html"));
    try {
        store::writeWholeFile(there, "x");
        FAIL() << "written on a read-only disk";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), fileErrorMessage(there, EROFS, FileAccess::Write));
    }
    try {
        // Reading a file never created on the read-only disk reports not found, with the read
        // wording.
        store::readWholeFile(there);
        FAIL() << "a missing file was read";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), fileErrorMessage(there, ENOENT, FileAccess::Read));
    }
}
