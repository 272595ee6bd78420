/*
 * Generates document rows with a seeded Mersenne Twister and writes them in multi-row INSERT
 * statements of up to 1000 rows, so the same count and seed give the same rows. Each row draws its
 * numbers, title and date mode from the generator in a fixed order; adding or moving a draw shifts
 * every later value.
 */
#include "Synthetic.h"

#include "store/Connection.h"
#include "store/Cp1251.h"

#include <QStringList>

#include <random>

namespace synthetic {

void fillDocuments(store::Connection &connection, int count, unsigned seed)
{
    std::mt19937 rng(seed);
    // pick(n) yields 0 … n-1 from the remainder of a generator draw.
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const QStringList words = {QStringLiteral("Парад"),      QStringLiteral("физкультурников"), QStringLiteral("на"),
                               QStringLiteral("Красной"),    QStringLiteral("площади"),         QStringLiteral("Рабочие"),
                               QStringLiteral("завода"),     QStringLiteral("имени"),           QStringLiteral("Кирова"),
                               QStringLiteral("у"),          QStringLiteral("станка"),          QStringLiteral("Вид"),
                               QStringLiteral("набережной"), QStringLiteral("Ёлка"),            QStringLiteral("в"),
                               QStringLiteral("Доме"),       QStringLiteral("пионеров"),        QStringLiteral("Митинг"),
                               QStringLiteral("посвящённый"), QStringLiteral("открытию"),       QStringLiteral("моста")};
    static const char *months[] = {"", "январь", "февраль", "март", "апрель", "май", "июнь", "июль",
                                   "август", "сентябрь", "октябрь", "ноябрь", "декабрь"};
    const int batch = 1000;
    // For count 2500 the batches start at 0, 1000 and 2000, the last holding 500 rows; a count of
    // 0 or less sends nothing.
    for (int done = 0; done < count; done += batch) {
        QByteArray sql = "INSERT INTO documents (caption, fnum, onum, dnum, list, fond_id, opis_id, unit_id, "
                         "media_type, side, date_func, year, month, day, date, custom_date, author, location, "
                         "annotation, topic_list, create_date) VALUES ";
        for (int i = done; i < std::min(count, done + batch); ++i) {
            const int fond = 1 + pick(300);
            // One fond number in four gets the letter prefix, as "Р-57"; the bare number still
            // goes to fond_id.
            const QString fnum = (pick(4) == 0 ? QStringLiteral("Р-") : QString()) + QString::number(fond);
            const int opis = 1 + pick(5);
            const int unit = 1 + pick(200);
            const QString dnum = QString::number(unit) + (pick(10) == 0 ? QStringLiteral("а") : QString());
            QStringList title;
            for (int w = 0, n = 3 + pick(8); w < n; ++w)
                title << words[pick(int(words.size()))];
            const int mode = pick(3);
            // Days stop at 28, so every generated day exists in every month.
            const int year = 1900 + pick(100), month = 1 + pick(12), day = 1 + pick(28);
            QString dateFunc = QStringLiteral("N"), custom, date = QStringLiteral("NULL");
            QString y = QStringLiteral("NULL"), m = QStringLiteral("NULL"), d = QStringLiteral("NULL");
            // Mode 0 fills year, month, day and a date such as '1957-3-14' with matching custom
            // text; mode 1 leaves them NULL with the decade as text, 1957 giving "1950-е гг.";
            // mode 2 keeps "N", the NULLs and empty custom text.
            if (mode == 0) {
                dateFunc = QStringLiteral("=");
                y = QString::number(year), m = QString::number(month), d = QString::number(day);
                custom = QStringLiteral("%1\u00A0%2 %3 г.").arg(day).arg(QString::fromUtf8(months[month])).arg(year);
                date = QStringLiteral("'%1-%2-%3'").arg(year).arg(month).arg(day);
            } else if (mode == 1) {
                dateFunc = QStringLiteral("!");
                custom = QStringLiteral("%1-е гг.").arg(year / 10 * 10);
            }
            const QString fondKey = QString::number(fond);
            // Built with literals so that the Cyrillic text is escaped by the connection.
            QByteArray values = "(";
            values += connection.literal(title.join(u' ')) + ", " + connection.literal(fnum) + ", '"
                      + QByteArray::number(opis) + "', " + connection.literal(dnum) + ", "
                      + QByteArray::number(1 + pick(40)) + ", " + fondKey.toLatin1() + ", "
                      + QByteArray::number(opis) + ", " + QByteArray::number(unit) + ", "
                      + QByteArray::number(1 + pick(9)) + ", 1, '" + dateFunc.toLatin1() + "', " + y.toLatin1()
                      + ", " + m.toLatin1() + ", " + d.toLatin1() + ", " + date.toLatin1() + ", "
                      + connection.literal(custom) + ", "
                      + connection.literal(pick(2) ? QStringLiteral("Иванов И.") : QStringLiteral("Петров П."))
                      + ", " + connection.literal(QStringLiteral("Москва")) + ", "
                      + connection.literal(title.join(u' ') + QStringLiteral(". Снимок из собрания архива."))
                      + ", " + connection.literal(QStringLiteral("%1.;%2.%3.;").arg(1 + pick(5)).arg(1 + pick(5)).arg(6 + pick(20)))
                      + ", '2026-01-15')";
            // A comma separates each row from the one before within its batch, but not the batch's
            // first row.
            if (i > done)
                sql += ", ";
            sql += values;
        }
        // The escaped literals and ASCII pieces are joined as bytes and turned back into text with
        // cp1251::decode before the statement runs.
        connection.execute(cp1251::decode(sql));
    }
}

} // namespace synthetic
