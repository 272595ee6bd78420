#pragma once

#include <QString>
#include <stdexcept>

// The one error type the program raises: its message is the text the user reads.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}

    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

// An error reported by the database server: the server's message, its error number and the
// statement that failed.
class DbError : public Error
{
public:
    DbError(const QString &message, unsigned code, const QString &statement = {})
        : Error(message), m_code(code), m_statement(statement) {}

    unsigned code() const noexcept { return m_code; }
    const QString &statement() const noexcept { return m_statement; }

private:
    unsigned m_code;
    QString m_statement;
};
