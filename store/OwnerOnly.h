#pragma once

class QFileDevice;
class QString;

// The catalogue's data folder, Vorlan.ini (which may hold a server account's password) and the
// backups (every text of the catalogue) are for the user who owns them alone.
namespace store {

// Makes an open file readable and writable by its owner only; for a QSaveFile that is its
// temporary file, before it takes its name, so the file is never readable by others, even when
// an older, looser file stood there. A file system without owners and modes (a FAT memory stick)
// refuses the change, and there is nothing to restrict there: the file is written all the same.
void restrictToOwner(QFileDevice &file);

// Creates the folder with its parents when missing and makes it accessible to its owner only,
// an existing looser one too. False when the folder cannot be created.
bool makeOwnerOnlyFolder(const QString &path);

} // namespace store
