/*
 * kindOf picks a ValueKind from a column's declared type and character set; toVariant builds a
 * QVariant of that kind from one cell's text as the text protocol sends it.
 */
#include "store/MysqlValue.h"

#include "store/Cp1251.h"

#include <charconv>

namespace store::detail {

ValueKind kindOf(const MYSQL_FIELD &field)
{
    switch (field.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
    case MYSQL_TYPE_BIT:
        return ValueKind::Integer;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return ValueKind::Real;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return ValueKind::Date;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return ValueKind::DateTime;
    case MYSQL_TYPE_TIME:
        return ValueKind::Time;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
        // Text and binary strings share these type codes; only the character set number tells them
        // apart, so binary columns stay raw bytes instead of being decoded.
        return field.charsetnr == 63 ? ValueKind::Bytes : ValueKind::Text; // 63: binary
    default:
        return ValueKind::Text;
    }
}

QVariant toVariant(ValueKind kind, const char *data, unsigned long length)
{
    // A NULL keeps its kind as a null QVariant of that type, so a NULL in a number column is a
    // null qlonglong, not a string.
    if (!data) {
        switch (kind) {
        case ValueKind::Integer: return QVariant(QMetaType::fromType<qlonglong>());
        case ValueKind::Real: return QVariant(QMetaType::fromType<double>());
        case ValueKind::Bytes: return QVariant(QMetaType::fromType<QByteArray>());
        case ValueKind::Date: return QVariant(QMetaType::fromType<QDate>());
        case ValueKind::DateTime: return QVariant(QMetaType::fromType<QDateTime>());
        default: return QVariant(QMetaType::fromType<QString>());
        }
    }
    switch (kind) {
    case ValueKind::Integer: {
        qlonglong v = 0;
        // from_chars leaves v untouched on text it cannot parse, so such a cell reads as 0.
        std::from_chars(data, data + length, v);
        return v;
    }
    case ValueKind::Real:
        return QByteArray::fromRawData(data, qsizetype(length)).toDouble();
    case ValueKind::Bytes:
        return QByteArray(data, qsizetype(length));
    case ValueKind::Date: {
        const QDate d = QDate::fromString(QLatin1StringView(data, qsizetype(length)), Qt::ISODate);
        // A text QDate cannot parse becomes a null date rather than an invalid one.
        return d.isValid() ? QVariant(d) : QVariant(QMetaType::fromType<QDate>());
    }
    case ValueKind::DateTime:
        return QDateTime::fromString(QLatin1StringView(data, qsizetype(length)), Qt::ISODate);
    case ValueKind::Time:
    case ValueKind::Text:
        break;
    }
    // Time values fall through with text: both are decoded from Windows-1251 and a time stays a
    // string.
    return cp1251::decode(data, qsizetype(length));
}

} // namespace store::detail
