#include "store/Script.h"

#include "store/Connection.h"
#include "store/Cp1251.h"
#include "store/FileErrors.h"


namespace store {

void runScriptFile(Connection &connection, const QString &path)
{
    for (const QString &statement : splitScript(cp1251::decode(readWholeFile(path))))
        connection.execute(statement);
}

} // namespace store
