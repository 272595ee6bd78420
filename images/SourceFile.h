#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QFile;

namespace images {

// An image file to read. `name` is the path as people see it: it is shown in messages, its file
// name is parsed and its extension chosen by. A name written on Windows reaches this system as
// Windows-1251 bytes that are not UTF-8; Qt cannot open such a path from any text, so the bytes
// on disk are kept beside the text in `localPath`. Empty `localPath`: the path on disk is the
// usual encoding of `name`.
struct SourceFile
{
    SourceFile(const QString &shownName) : name(shownName) {} // NOLINT: every path is one
    SourceFile(const QString &shownName, const QByteArray &pathOnDisk) : name(shownName), localPath(pathOnDisk) {}

    QString name;
    QByteArray localPath;

    QByteArray pathOnDisk() const;
};

// Opens the file for reading by its bytes on disk. Only a regular file is opened: a pipe or a
// device named like an image would never end (or never start) a read. Throws an Error naming
// the file.
void openSourceFile(QFile &file, const SourceFile &source);

// A file name as read from a folder: UTF-8 when the bytes are UTF-8, otherwise Windows-1251.
QString decodeFileName(const QByteArray &bytes);

// The file that path names: the usual encoding of it when that exists, otherwise the entry of its
// folder whose name reads as path's file name (a name written on Windows), that folder being
// found the same way.
SourceFile findSourceFile(const QString &path);

// The entries of a folder, "." and ".." left out, in the order the file system gives them,
// each with its shown path (folder + "/" + decoded name) and its bytes on disk. Unlike Qt's
// listing, names that are not UTF-8 are kept. An unreadable folder gives no entries.
QList<SourceFile> folderEntries(const SourceFile &folder);

} // namespace images
