#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class TDBMod;

namespace store {
struct ConnectionParams;
class JobControl;
}

namespace admin {

// The name for the restored catalogue: the current name with the date and time of the restore,
// shortened to the server's 64 characters and made unique against the names taken.
QString restoredDatabaseName(const QString &current, const QStringList &taken, const QDateTime &when);

// Runs the backup file into a new database beside the current one and returns its name. The
// whole file is first read against the backup's grammar (BackupGrammar), so a file that holds
// anything our backup writer does not write is refused before the server sees any of it. Nothing
// else is touched: a refused file, or a statement that fails, drops the new database again and
// throws an Error naming the file, the line and what was found there (or the server's message).
// The server is the one params reach; their database names the current catalogue. job, when
// given, counts the bytes of the file read in both readings; a stop drops the new database too.
QString restoreBackup(const store::ConnectionParams &params, const QString &path, store::JobControl *job = nullptr);

// Moves the data module to another catalogue of the same server: the datasets close, the
// connection opens on the new database, "[MySQL] database" in Vorlan.ini records it,
// "[MySQL] previous" the one left, and the settings are read again. When the new database cannot be opened the old one stays in use.
void switchCatalogue(TDBMod &db, const QString &database);

} // namespace admin
