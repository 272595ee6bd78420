#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The rules every document row obeys, as plain functions: the sort keys of the shelf mark, the
// date text composed at save, the shelf-mark normal form, the document title and the required
// fields of the card. The data module applies them to its documents dataset.
namespace records {

// The twelve month names in the nominative, lower case; index 0 is the empty text.
extern const QStringList MonthNames;

// The fond key: the value of the first run of ASCII digits ("Р-123" gives 123); 0 when there is
// no digit or the run does not fit in a signed 32-bit integer.
qint32 FirstDigitRun(const QString &text);

// The inventory and unit key: the integer at the start of the text. Leading spaces are
// skipped, then an optional sign; "$", "x", "X", "0x" or "0X" start hexadecimal digits,
// anything else decimal ones; reading stops at the first character that is not a digit of that
// base. 0 when no digit was read or the value does not fit in a signed 32-bit integer.
qint32 LeadingNumber(const QString &text);

// The message of a refused exact date.
inline const QString kInvalidDate = QStringLiteral("Invalid argument to date encode");

// What saving a row in the exact date mode ("=") makes of its day, month and year (null
// variants are absent values).
struct ExactDate
{
    bool noYear = false;             // the mode becomes "!" and nothing is composed
    QString customDate;              // the date text (when a year is there)
    std::optional<QDate> date;       // the full date, only when day, month and year are all there
};

// Year alone: "1945", a no-break space, "г."; month and year: "май 1945 г." (month 0 gives
// " 1945 г."); a full date: "09.05.1945" and the date itself. A day without a month is ignored.
// Throws Error with kInvalidDate when the month lies outside 0..12, or for a full date that does
// not exist (month 0, 31 February, a year outside 1..9999).
ExactDate ComposeExactDate(const QVariant &year, const QVariant &month, const QVariant &day);

// The shelf-mark normal form the card applies on leaving its edits: every space (code 32) is
// removed; the fond goes to upper case, the inventory and the unit to lower case, Cyrillic
// included. A letter whose other case Windows-1251 cannot hold stays as it is.
enum class ShelfMarkPart { Fond, Opis, Unit };
QString ShelfMarkNormalForm(const QString &text, ShelfMarkPart part);

// "Новый документ" for a row being inserted, otherwise
// "Ф.<fond>. Оп.<inventory>. Д.<unit>. Л.<sheet> — <title>" (an em dash between two spaces).
QString DocumentTitle(bool inserting, const QString &fnum, const QString &onum, const QString &dnum,
                      const QVariant &list, const QString &caption);

// The card's four required texts, as its edits hold them.
struct CardFields
{
    QString fond;    // edFond
    QString opis;    // edOpis
    QString unit;    // edUnit
    QString title;   // edTitle
};

// The first failure of the OK check: the message and the edit (its objectName) that gets the
// focus.
struct FieldProblem
{
    QString message;
    QString field;
};

// The OK check: fond, inventory, unit, then title; the first empty one is reported.
std::optional<FieldProblem> OkCheck(const CardFields &fields);

// The labels of the missing fields, in the order title, fond, inventory, unit.
QStringList MissingRequiredFields(const CardFields &fields);
// The caption and the text of the warning that lists the missing fields.
inline const QString kMissingFieldsCaption = QStringLiteral("Не заполнены обязательные поля");
QString MissingFieldsText(const QStringList &missing);

} // namespace records
