/*
 * A function-local static holds the shared window pointers from first use; dataModule() prefers
 * the module it was given and throws Error when both are null.
 */
#include "ui/Shared.h"

#include "store/Error.h"

namespace ui {

QString applicationTitle() { return QStringLiteral("Тальвира"); }

SharedWindows &shared()
{
    static SharedWindows windows;
    return windows;
}

TDBMod &dataModule(TDBMod *given)
{
    if (given)
        return *given;
    if (!shared().dataModule)
        throw Error(QStringLiteral("Нет подключения к базе данных"));
    return *shared().dataModule;
}

} // namespace ui
