#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>


class QIODevice;
class TDBMod;

namespace store {
struct ConnectionParams;
class JobControl;
}

namespace admin {

// The statements of any SQL script read piece by piece from a device, so a script of any size
// passes through a bounded buffer. A statement ends at a semicolon outside quotes and comments;
// comments stay in the text (the server reads "/*!…*/" ones as code), and pieces with nothing
// but comments and blanks are skipped. It splits, it does not judge: a restore reads a backup
// through BackupGrammar, which takes only what the backup writer writes.
class ScriptReader
{
public:
    explicit ScriptReader(QIODevice &device) : m_device(device) {}

    struct Statement
    {
        QByteArray text;
        int number = 0;    // 1 for the first statement
        int line = 0;      // where its first code stands, from 1
        bool terminated = true; // false for a last statement without its semicolon
    };

    // The next statement; false at the end of the device.
    bool next(Statement &statement);

private:
    enum class State { Code, Quote, QuoteEscape, LineComment, Dash, DashDash, Slash, BlockOpen, BlockComment, BlockStar };

    bool fill();
    // Takes byte c in the Code state; true when it ends the statement.
    bool code(char c);

    QIODevice &m_device;
    QByteArray m_chunk;
    qsizetype m_pos = 0;
    bool m_eof = false;
    State m_state = State::Code;
    char m_quote = 0;
    QByteArray m_current;
    bool m_hasCode = false;
    int m_line = 1;
    int m_startLine = 0;
    int m_count = 0;
};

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
