#include "store/ClientApi.h"

#include "store/Error.h"

#include <dlfcn.h>

namespace store {

const ClientApi &embeddedApi()
{
    static const ClientApi api = [] {
        ClientApi a;
#define TALVIRA_CLIENT_LINKED(name) a.name = &::name;
        TALVIRA_CLIENT_FUNCTIONS(TALVIRA_CLIENT_LINKED)
#undef TALVIRA_CLIENT_LINKED
        return a;
    }();
    return api;
}

namespace {

ClientApi loadRemoteApi()
{
    // Private to this table (RTLD_LOCAL), and resolving its own names first (RTLD_DEEPBIND):
    // otherwise the client library's internal calls would land in the embedded server's
    // functions of the same name.
    void *library = dlopen("libmariadb.so.3", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!library)
        throw Error(QStringLiteral("Для работы с сервером базы данных по сети нужна клиентская библиотека MariaDB "
                                   "(libmariadb.so.3, пакет libmariadb3), а она не найдена: %1")
                        .arg(QString::fromLocal8Bit(dlerror())));
    ClientApi a;
    a.remote = true;
#define TALVIRA_CLIENT_LOADED(name)                                                                            \
    a.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                                        \
    if (!a.name)                                                                                               \
        throw Error(QStringLiteral("В клиентской библиотеке MariaDB нет функции %1").arg(QLatin1String(#name)));
    TALVIRA_CLIENT_FUNCTIONS(TALVIRA_CLIENT_LOADED)
#undef TALVIRA_CLIENT_LOADED
    // The library stays loaded for the life of the process: connections may outlive any owner.
    return a;
}

} // namespace

const ClientApi &remoteApi()
{
    static const ClientApi api = loadRemoteApi(); // a failed load is tried again next time
    return api;
}

} // namespace store
