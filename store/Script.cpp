/*
 * Runs a Windows-1251 SQL script one statement at a time. On a connection that is not remote, it
 * first strips the ENGINE=InnoDB table option from each statement. withoutInnoDbEngine walks every
 * quoted span and every engine option with one regex and cuts only the engine-option matches, so
 * text inside quotes or backticks passes through unchanged.
 */
#include "store/Script.h"

#include "store/Connection.h"
#include "store/Cp1251.h"
#include "store/FileErrors.h"

#include <QRegularExpression>

namespace store {

QString withoutInnoDbEngine(const QString &statement)
{
    // splitScript has left the statement without comments; a quoted text is skipped whole.
    static const QRegularExpression engine(
        QStringLiteral(R"('(?:[^'\\]|\\.|'')*'|"(?:[^"\\]|\\.|"")*"|`[^`]*`|(\s*\bENGINE\s*=?\s*InnoDB\b))"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype from = 0;
    auto matches = engine.globalMatch(statement);
    while (matches.hasNext()) {
        const QRegularExpressionMatch m = matches.next();
        // A quoted or backticked span matched instead of the option; it stays in the output as it
        // is.
        if (m.capturedStart(1) < 0)
            continue;
        out += QStringView(statement).mid(from, m.capturedStart(1) - from);
        from = m.capturedEnd(1);
    }
    return out + statement.mid(from);
}

void runScriptFile(Connection &connection, const QString &path)
{
    const bool embedded = !connection.params().remote;
    for (const QString &statement : splitScript(cp1251::decode(readWholeFile(path))))
        connection.execute(embedded ? withoutInnoDbEngine(statement) : statement);
}

} // namespace store
