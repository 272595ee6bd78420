#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

namespace store {
struct ConnectionParams;
class JobControl;
}

// The catalogue's backup: one SQL script, in Windows-1251, that re-creates every catalogue table
// of the database and loads its rows. Any MySQL-compatible script runner restores it into an empty
// database: the embedded server, a shared server, the stock `mariadb` client.
namespace admin {

// The first line of every backup, and the last: a file that begins with the first and lacks the
// last was cut short.
QByteArray backupHeader();
QByteArray backupTrailer();

// Statements of rows stay below this size, so a stock server's packet limit takes them.
constexpr qsizetype kStatementTarget = 1024 * 1024;
// A binary value whose hexadecimal form would pass kStatementTarget is written in pieces of
// this many bytes, gathered in a session variable ("SET @pieceN=CONCAT(@pieceN,0x…)") that the
// row's INSERT then stores.
constexpr qsizetype kBlobPiece = kStatementTarget / 2 - 64;
// No line of a backup is longer: a row stands on one line, and the widest row of the catalogue
// holds two binary values (an image and its thumbnail) of at most kBlobPiece bytes each, in
// hexadecimal; texts escaped are far shorter. A restore refuses a longer line.
constexpr qsizetype kLongestLine = 2 * kStatementTarget;

// Writes the backup of the database that params name to out, reading the rows one at a time
// through a connection of its own. Throws Error when the device refuses a write, DbError when
// the server fails. job, when given, counts the bytes of the rows read and may stop the backup.
void writeBackup(const store::ConnectionParams &params, QIODevice &out, store::JobControl *job = nullptr);

// Writes the backup to path through a temporary file beside it that replaces path only when
// everything was written: a failed backup leaves a file of that name as it was. The file is
// readable and writable by its owner only. A backup stopped through job writes nothing either.
void backupToFile(const store::ConnectionParams &params, const QString &path, store::JobControl *job = nullptr);

// The table definition that SHOW CREATE TABLE gives, without the storage engine and the options
// that only some engines know (ENGINE, ROW_FORMAT, PAGE_CHECKSUM, TRANSACTIONAL, …), so the
// table is made with the restoring server's own default engine.
QByteArray portableTableDefinition(const QByteArray &createTable);

} // namespace admin
