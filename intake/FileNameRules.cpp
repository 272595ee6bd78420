/*
 * Turns an image file name into shelf-mark fields and a caption. namePieces cuts the name at dots
 * and cleans the pieces. markerAt finds each marker piece, and the piece after it becomes that
 * field's value. sheetNumber turns the sheet value into a number. The caption is built from the
 * pieces after the sheet or unit value, up to but not counting the last piece.
 */
#include "intake/FileNameRules.h"

#include "store/Error.h"

#include <QStringList>

namespace images {
namespace {

// Blanks as the name's authors type them: spaces, tabs and other control characters.
bool isBlank(QChar c) { return c.unicode() <= 0x20; }

// Only leading blanks are stripped, and a piece left empty is dropped: " Ф. 12..Оп.3" gives "Ф",
// "12", "Оп", "3".
QStringList namePieces(const QString &name)
{
    QStringList pieces;
    for (const QString &raw : name.split(QLatin1Char('.'))) {
        qsizetype start = 0;
        while (start < raw.size() && isBlank(raw[start]))
            ++start;
        if (start < raw.size())
            pieces << raw.mid(start);
    }
    return pieces;
}

// Only the first match counts; a repeated marker later in the name is never seen.
qsizetype markerAt(const QStringList &pieces, const QString &marker)
{
    for (qsizetype i = 0; i < pieces.size(); ++i)
        if (pieces[i].compare(marker, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A sheet number: an optional sign and decimal digits filling the whole piece, within 32 bits.
qint32 sheetNumber(const QString &piece)
{
    qsizetype i = piece.startsWith(u'-') || piece.startsWith(u'+') ? 1 : 0;
    // A lone sign, a piece with any non-digit and a value toInt rejects as beyond 32 bits (such as
    // "3000000000") all give the default sheet 1.
    if (i == piece.size())
        return 1;
    for (; i < piece.size(); ++i)
        if (piece[i] < u'0' || piece[i] > u'9')
            return 1;
    bool ok = false;
    const qint32 value = piece.toInt(&ok, 10);
    return ok ? value : 1;
}

} // namespace

ParsedFileName ParseFileName(const QString &name)
{
    const QStringList pieces = namePieces(name);
    // An absent marker gives an empty value; a marker that is the last piece raises an Error
    // rather than taking nothing.
    auto valueAfter = [&](qsizetype marker) -> QString {
        if (marker < 0)
            return {};
        if (marker + 1 >= pieces.size())
            throw Error(QStringLiteral("В имени файла «%1» после метки «%2» нет значения").arg(name, pieces[marker]));
        return pieces[marker + 1];
    };

    const qsizetype fond = markerAt(pieces, QStringLiteral("ф"));
    qsizetype opis = markerAt(pieces, QStringLiteral("оп"));
    if (opis < 0)
        opis = markerAt(pieces, QStringLiteral("о"));
    const qsizetype unit = markerAt(pieces, QStringLiteral("д"));
    const qsizetype sheet = markerAt(pieces, QStringLiteral("л"));

    ParsedFileName parsed;
    parsed.fnum = valueAfter(fond).trimmed();
    parsed.onum = valueAfter(opis).trimmed();
    parsed.dnum = valueAfter(unit).trimmed();
    if (sheet >= 0)
        parsed.list = sheetNumber(valueAfter(sheet));

    // For "Ф.12.Оп.3.Д.45.Л.2.Парад.jpg", "Л" is piece 6, so the title starts at piece 8 and stops
    // before "jpg", giving "Парад. ".
    const qsizetype firstTitle = sheet >= 0 ? sheet + 2 : unit >= 0 ? unit + 2 : 1;
    for (qsizetype i = firstTitle; i + 1 < pieces.size(); ++i)
        parsed.caption += pieces[i] + QStringLiteral(". ");
    return parsed;
}

} // namespace images
