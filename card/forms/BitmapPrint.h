#pragma once

#include <QString>

class QImage;
class QPrinter;

// Prints a bitmap on the printer as the layout rule places it, Copies pages (0 counts as 1),
// under the job name Title. Returns false when the printer failed; the job is ended in every
// case. Throws Error "BitmapPrint: bitmap is empty." for an image without pixels (nothing is
// printed then).
bool BitmapPrint(QPrinter &printer, const QImage &bitmap, quint16 Copies, bool FitToPage, bool NoEnlarge,
                 bool Center, int Dpi, const QString &Title);
