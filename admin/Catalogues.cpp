/*
 * Lists, drops and describes the catalogues of one server. listCatalogues reads
 * information_schema.TABLES grouped by schema and keeps only schemas holding a "documents" table.
 * deleteCatalogue uses that list as its guard, so only such a schema can be dropped, and never the
 * one currently in use. sizeText and previousCatalogue only format or read values for display.
 */
#include "admin/Catalogues.h"

#include "store/Connection.h"
#include "store/Error.h"
#include "store/IniFile.h"

#include <QLocale>

namespace admin {

QList<CatalogueInfo> listCatalogues(store::Connection &connection)
{
    // Each TABLE_NAME = 'documents' counts as 1, so HAVING keeps schemas with at least one such
    // table. COALESCE keeps a NULL length from nulling the sum, and falls back to CREATE_TIME when
    // UPDATE_TIME is NULL.
    store::Result rows = connection.query(QStringLiteral(
        "SELECT TABLE_SCHEMA, SUM(COALESCE(DATA_LENGTH, 0) + COALESCE(INDEX_LENGTH, 0)), "
        "MAX(COALESCE(UPDATE_TIME, CREATE_TIME)) FROM information_schema.TABLES "
        "GROUP BY TABLE_SCHEMA HAVING SUM(TABLE_NAME = 'documents') > 0 ORDER BY TABLE_SCHEMA"));
    QList<CatalogueInfo> list;
    while (rows.next()) {
        CatalogueInfo info;
        info.name = rows.text(0);
        info.bytes = rows.integer(1);
        info.changed = QDateTime::fromString(rows.text(2), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        list << info;
    }
    return list;
}

void deleteCatalogue(store::Connection &connection, const QString &name, const QString &current)
{
    // Case is ignored only when the server ignores it in names.
    if (name.compare(current, connection.namesIgnoreCase() ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0)
        throw Error(QStringLiteral("Каталог «%1» открыт в программе, его нельзя удалить.").arg(name));
    bool known = false;
    for (const CatalogueInfo &c : listCatalogues(connection))
        known = known || c.name == name;
    if (!known)
        throw Error(QStringLiteral("Каталог «%1» не найден.").arg(name));
    connection.execute(QStringLiteral("DROP DATABASE ") + store::Connection::quoteIdentifier(name));
}

QString previousCatalogue(const QString &iniPath)
{
    return IniFile(iniPath).readString(QStringLiteral("MySQL"), QStringLiteral("previous"), QString());
}

QString sizeText(qint64 bytes)
{
    const QLocale russian(QLocale::Russian);
    // 1536 bytes gives 1.5 KB, printed "1,5 КБ" with the Russian decimal comma.
    if (bytes < 1024)
        return QStringLiteral("%1 байт").arg(bytes);
    const double kb = double(bytes) / 1024;
    if (kb < 1024)
        return russian.toString(kb, 'f', 1) + QStringLiteral(" КБ");
    const double mb = kb / 1024;
    if (mb < 1024)
        return russian.toString(mb, 'f', 1) + QStringLiteral(" МБ");
    return russian.toString(mb / 1024, 'f', 1) + QStringLiteral(" ГБ");
}

} // namespace admin
