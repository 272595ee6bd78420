#pragma once

#include <mysql.h>

namespace store {

// Every MariaDB C API function the program calls, as the library behind one connection
// provides it. Two libraries serve: the embedded server (libmariadbd, linked in) for the
// catalogue in the program's own data folder, and MariaDB's client library (libmariadb, loaded
// at run time) for a catalogue on a shared server. The two export the same names, so the client
// library is loaded privately and reached through this table; the embedded library's own
// network client lacks TLS and the newer password methods. Only .cpp files include this header.
#define TALVIRA_CLIENT_FUNCTIONS(F) \
    F(mysql_init)                   \
    F(mysql_options)                \
    F(mysql_ssl_set)                \
    F(mysql_real_connect)           \
    F(mysql_select_db)              \
    F(mysql_close)                  \
    F(mysql_error)                  \
    F(mysql_errno)                  \
    F(mysql_get_ssl_cipher)         \
    F(mysql_real_query)             \
    F(mysql_query)                  \
    F(mysql_store_result)           \
    F(mysql_use_result)             \
    F(mysql_field_count)            \
    F(mysql_insert_id)              \
    F(mysql_affected_rows)          \
    F(mysql_warning_count)          \
    F(mysql_real_escape_string)     \
    F(mysql_free_result)            \
    F(mysql_num_fields)             \
    F(mysql_num_rows)               \
    F(mysql_data_seek)              \
    F(mysql_fetch_row)              \
    F(mysql_fetch_lengths)          \
    F(mysql_fetch_fields)           \
    F(mysql_fetch_field_direct)     \
    F(mysql_stmt_init)              \
    F(mysql_stmt_prepare)           \
    F(mysql_stmt_close)             \
    F(mysql_stmt_error)             \
    F(mysql_stmt_errno)             \
    F(mysql_stmt_param_count)       \
    F(mysql_stmt_bind_param)        \
    F(mysql_stmt_execute)           \
    F(mysql_stmt_field_count)       \
    F(mysql_stmt_free_result)       \
    F(mysql_stmt_insert_id)         \
    F(mysql_stmt_affected_rows)

struct ClientApi
{
#define TALVIRA_CLIENT_MEMBER(name) decltype(&::name) name = nullptr;
    TALVIRA_CLIENT_FUNCTIONS(TALVIRA_CLIENT_MEMBER)
#undef TALVIRA_CLIENT_MEMBER
    bool remote = false;
};

// The embedded server's library.
const ClientApi &embeddedApi();
// MariaDB's client library, loaded on first use; throws Error with a plain message when it is
// not installed.
const ClientApi &remoteApi();

} // namespace store
