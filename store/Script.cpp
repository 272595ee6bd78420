#include "store/Script.h"

#include "store/Connection.h"
#include "store/Cp1251.h"
#include "store/Error.h"

#include <QFile>

namespace store {

void runScriptFile(Connection &connection, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удается прочитать файл %1: %2").arg(path, file.errorString()));
    for (const QString &statement : splitScript(cp1251::decode(file.readAll())))
        connection.execute(statement);
}

} // namespace store
