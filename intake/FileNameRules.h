#pragma once

#include <QString>

// The shelf mark and title that an image file's name carries, as archives name their scans:
// "Ф.12.Оп.3.Д.45.Л.2.Парад на площади.jpg".
namespace images {

struct ParsedFileName
{
    QString fnum;
    QString onum;
    QString dnum;
    qint32 list = 1;
    QString caption; // each title piece followed by ". "
};

// Reads a file name without its folder (extension included). The name is cut at every "."
// (apostrophes and double quotes are ordinary characters); blanks at the start of a piece and
// empty pieces are dropped. The markers "ф", "оп" (else "о"), "д" and "л", in any letter case,
// take the piece after them. Raises an Error naming the file when a marker is the last piece.
ParsedFileName ParseFileName(const QString &name);

} // namespace images
