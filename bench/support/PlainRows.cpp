/*
 * Sends the statement through the connection's raw client API and copies the stored result into
 * strings using the fetched lengths, so bytes after an embedded zero are kept; NULL cells stay
 * empty strings. A failed query throws with the server's error message.
 */
#include "PlainRows.h"

#include "store/ClientApi.h"
#include "store/Connection.h"

#include <stdexcept>

namespace benchenv {

std::vector<std::vector<std::string>> plainRows(const store::Connection &connection, const QByteArray &sql)
{
    const store::ClientApi &api = connection.api();
    MYSQL *mysql = connection.handle();
    if (api.mysql_real_query(mysql, sql.constData(), sql.size()) != 0)
        throw std::runtime_error(api.mysql_error(mysql));
    MYSQL_RES *res = api.mysql_store_result(mysql);
    const unsigned columns = api.mysql_num_fields(res);
    std::vector<std::vector<std::string>> rows;
    // Sized in one step from the stored result's row count.
    rows.reserve(api.mysql_num_rows(res));
    while (MYSQL_ROW row = api.mysql_fetch_row(res)) {
        const unsigned long *lengths = api.mysql_fetch_lengths(res);
        std::vector<std::string> &out = rows.emplace_back(columns);
        for (unsigned c = 0; c < columns; ++c)
            if (row[c])
                out[c].assign(row[c], lengths[c]);
    }
    api.mysql_free_result(res);
    return rows;
}

} // namespace benchenv
