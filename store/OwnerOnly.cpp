#include "store/OwnerOnly.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>

#include <sys/stat.h>

namespace store {

void restrictToOwner(QFileDevice &file)
{
    if (file.handle() >= 0)
        ::fchmod(file.handle(), S_IRUSR | S_IWUSR);
}

bool makeOwnerOnlyFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
    // A folder of another owner keeps its mode; its owner decides.
    ::chmod(QFile::encodeName(path).constData(), S_IRWXU);
    return true;
}

} // namespace store
