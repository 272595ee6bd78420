#include "PlainRows.h"

#include <mysql.h>

#include <stdexcept>

namespace benchenv {

std::vector<std::vector<std::string>> plainRows(st_mysql *mysql, const QByteArray &sql)
{
    if (mysql_real_query(mysql, sql.constData(), sql.size()) != 0)
        throw std::runtime_error(mysql_error(mysql));
    MYSQL_RES *res = mysql_store_result(mysql);
    const unsigned columns = mysql_num_fields(res);
    std::vector<std::vector<std::string>> rows;
    rows.reserve(mysql_num_rows(res));
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long *lengths = mysql_fetch_lengths(res);
        std::vector<std::string> &out = rows.emplace_back(columns);
        for (unsigned c = 0; c < columns; ++c)
            if (row[c])
                out[c].assign(row[c], lengths[c]);
    }
    mysql_free_result(res);
    return rows;
}

} // namespace benchenv
