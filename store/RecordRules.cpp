/*
 * Turns the shelf-mark texts, date parts and card fields of a document row into the values the
 * catalogue stores or shows. FirstDigitRun and LeadingNumber both read ASCII digits through
 * digitValue and refuse values beyond kMaxKey. ComposeExactDate reads its three variants through
 * present() and indexes MonthNames, and ShelfMarkNormalForm asks the Windows-1251 encoder about
 * each changed letter. The functions keep no state between calls; the month names are the only
 * shared data.
 */
#include "store/RecordRules.h"

#include "store/Cp1251.h"
#include "store/Error.h"

#include <limits>

namespace records {

const QStringList MonthNames = {
    QString(),
    QStringLiteral("январь"),
    QStringLiteral("февраль"),
    QStringLiteral("март"),
    QStringLiteral("апрель"),
    QStringLiteral("май"),
    QStringLiteral("июнь"),
    QStringLiteral("июль"),
    QStringLiteral("август"),
    QStringLiteral("сентябрь"),
    QStringLiteral("октябрь"),
    QStringLiteral("ноябрь"),
    QStringLiteral("декабрь"),
};

namespace {

constexpr qint64 kMaxKey = std::numeric_limits<qint32>::max();

// Only ASCII digits count, so Cyrillic or full-width digits end a number; the letters a to f in
// either case count only in base 16, and any other character gives -1.
int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (base == 16 && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (base == 16 && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

qint32 FirstDigitRun(const QString &text)
{
    qsizetype i = 0;
    // Everything before the first digit is skipped, a sign included: "-5" gives 5, and "12а" gives
    // 12 because the Cyrillic letter ends the run.
    while (i < text.size() && digitValue(text[i], 10) < 0)
        ++i;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const int d = digitValue(text[i], 10);
        if (d < 0)
            break;
        value = value * 10 + d;
        // The check runs after each digit, so the 64-bit value never grows more than one digit
        // past the limit: "2147483647" fits while "2147483648" returns 0.
        if (value > kMaxKey)
            return 0;
    }
    return qint32(value);
}

qint32 LeadingNumber(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    // A lone "$", "x" or "X" switches to hexadecimal, so "$1F" gives 31; "0x" needs a character
    // after the 0, so the text "0" alone reads as decimal 0.
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // The magnitude may reach 2^31 for a negative value.
    const qint64 limit = negative ? kMaxKey + 1 : kMaxKey;
    qint64 value = 0;
    for (; i < n; ++i) {
        const int d = digitValue(text[i], base);
        if (d < 0)
            break;
        value = value * base + d;
        if (value > limit)
            return 0;
    }
    // Negating after the loop lets "-2147483648" reach the qint32 minimum, which the positive
    // limit would refuse; a sign with no digits after it returns 0.
    return qint32(negative ? -value : value);
}

namespace {

// An integer column's value, or nothing when it is absent.
std::optional<qint64> present(const QVariant &v)
{
    // An invalid variant and a null one both count as absent, so a null year gives noYear.
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    // A present value that does not convert, such as the text "abc", is refused with the same
    // message as an impossible date.
    if (!ok)
        throw Error(kInvalidDate);
    return n;
}

} // namespace

ExactDate ComposeExactDate(const QVariant &year, const QVariant &month, const QVariant &day)
{
    ExactDate result;
    const std::optional<qint64> y = present(year);
    if (!y) {
        result.noYear = true;
        return result;
    }
    const std::optional<qint64> m = present(month);
    if (!m) {
        // Here the unit follows a no-break space (U+00A0); the month-and-year form below uses an
        // ordinary space.
        result.customDate = QString::number(*y) + QChar(0x00A0) + QStringLiteral("г.");
        return result;
    }
    // Month 0 names no month: with no day it composes " 1945 г.", as the month names' empty
    // entry gives. Any other month outside the names is refused rather than read past them.
    if (*m < 0 || *m > 12)
        throw Error(kInvalidDate);
    // The day is read only once a month is present, which is why a day without a month is ignored.
    const std::optional<qint64> d = present(day);
    if (!d) {
        result.customDate = MonthNames[qsizetype(*m)] + u' ' + QString::number(*y) + QStringLiteral(" г.");
        return result;
    }
    // QDate takes the year 0 and years past 9999 without complaint; the catalogue's dates do not.
    if (*y < 1 || *y > 9999 || *m < 1 || *d < 1 || *d > 31 || !QDate::isValid(int(*y), int(*m), int(*d)))
        throw Error(kInvalidDate);
    const QDate date{int(*y), int(*m), int(*d)};
    result.date = date;
    // The day and month are padded to two digits and the year to four: day 9, month 5, year 1945
    // give "09.05.1945", and year 33 would give "0033".
    result.customDate = QStringLiteral("%1.%2.%3")
                            .arg(*d, 2, 10, QLatin1Char('0'))
                            .arg(*m, 2, 10, QLatin1Char('0'))
                            .arg(*y, 4, 10, QLatin1Char('0'));
    return result;
}

QString ShelfMarkNormalForm(const QString &text, ShelfMarkPart part)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c == u' ')
            continue;
        // For a fond, " р-1 " becomes "Р-1"; for an inventory or unit, "2А" becomes "2а".
        const QChar changed = part == ShelfMarkPart::Fond ? c.toUpper() : c.toLower();
        // Keep the letter when its other case lies outside the code page (µ has no capital there).
        result += changed == c || cp1251::firstUnencodable(QString(changed)).isEmpty() ? changed : c;
    }
    return result;
}

QString DocumentTitle(bool inserting, const QString &fnum, const QString &onum, const QString &dnum,
                      const QVariant &list, const QString &caption)
{
    if (inserting)
        return QStringLiteral("Новый документ");
    // A null sheet leaves "Л." directly before the dash; list 3 with fond "Р-1", inventory "1",
    // unit "2" and title "Парад" gives "Ф.Р-1. Оп.1. Д.2. Л.3 — Парад".
    const QString sheet = list.isNull() ? QString() : QString::number(list.toLongLong());
    return QStringLiteral("Ф.") + fnum + QStringLiteral(". Оп.") + onum + QStringLiteral(". Д.") + dnum
           + QStringLiteral(". Л.") + sheet + QStringLiteral(" \u2014 ") + caption;
}

std::optional<FieldProblem> OkCheck(const CardFields &fields)
{
    // The order matters: when the fond and the title are both empty, only the fond is reported and
    // focused.
    if (fields.fond.isEmpty())
        return FieldProblem{QStringLiteral("Поле «Фонд» не может быть пустым"), QStringLiteral("edFond")};
    if (fields.opis.isEmpty())
        return FieldProblem{QStringLiteral("Поле «Опись» не может быть пустым"), QStringLiteral("edOpis")};
    if (fields.unit.isEmpty())
        return FieldProblem{QStringLiteral("Поле «Дело» не может быть пустым"), QStringLiteral("edUnit")};
    if (fields.title.isEmpty())
        return FieldProblem{QStringLiteral("Пожалуйста заполните поле «Заголовок»"), QStringLiteral("edTitle")};
    return std::nullopt;
}

QStringList MissingRequiredFields(const CardFields &fields)
{
    QStringList missing;
    // Unlike OkCheck, every empty field is collected, the title first.
    if (fields.title.isEmpty())
        missing << QStringLiteral("Заголовок фотодокумента");
    if (fields.fond.isEmpty())
        missing << QStringLiteral("Фонд");
    if (fields.opis.isEmpty())
        missing << QStringLiteral("Опись");
    if (fields.unit.isEmpty())
        missing << QStringLiteral("Ед. хр.");
    return missing;
}

QString MissingFieldsText(const QStringList &missing)
{
    // An empty list leaves the prefix with nothing after its colon and space.
    return QStringLiteral("Пожалуйста заполните следующие поля: ") + missing.join(QStringLiteral(", "));
}

} // namespace records
