#pragma once

#include <QByteArray>
#include <QString>

// What went wrong with a file the user named, told in Russian from the system's error number:
// what happened and to which file. The system's own texts are English (and Qt's are often
// "Unknown error"), so they are never shown.
namespace store {

enum class FileAccess {
    Read,
    Write,
    CreateFolder, // the path is a folder being made
};

// One sentence (or two) naming the file, for the error number errorNumber met while doing access
// to path.
QString fileErrorMessage(const QString &path, int errorNumber, FileAccess access);

// The message for the error a failed call on path has just left in errno: call it at once after
// the call that failed. A path that is a folder, and an errno that tells nothing (zero), are
// examined on the disk instead: full, read-only, not writable, missing.
QString lastFileError(const QString &path, FileAccess access);

// Writes bytes to path whole or not at all: through a temporary file beside it that replaces
// path only when every byte is written, so a failure never cuts the previous file. Throws Error
// with lastFileError's message.
void writeWholeFile(const QString &path, const QByteArray &bytes);

// The whole content of a file; throws Error with lastFileError's message.
QByteArray readWholeFile(const QString &path);

} // namespace store
