/*
 * Prints one bitmap per page into a rectangle from the layout rule. The rectangle is computed
 * before the painter begins, so an empty bitmap throws before any job starts.
 */
#include "card/forms/BitmapPrint.h"

#include "card/PrintLayout.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>

#include <exception>

bool BitmapPrint(QPrinter &printer, const QImage &bitmap, quint16 Copies, bool FitToPage, bool NoEnlarge,
                 bool Center, int Dpi, const QString &Title)
{
    const card::PrintableArea page{printer.width(), printer.height(), double(printer.logicalDpiX()),
                                   double(printer.logicalDpiY())};
    const QRect target = card::printTarget(bitmap.size(), page, {FitToPage, NoEnlarge, Center, Dpi});
    const int copies = card::effectiveCopies(Copies);

    printer.setDocName(Title);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    bool ok = true;
    try {
        // A failed newPage stops the loop. A new page is requested only between copies, so no
        // blank page follows the last copy.
        for (int copy = 1; copy <= copies && ok; ++copy) {
            painter.drawImage(target, bitmap);
            if (copy < copies)
                ok = printer.newPage();
        }
    } catch (const std::exception &) {
        ok = false;
    }
    // The job is ended whatever happened while drawing.
    if (!painter.end())
        ok = false;
    // The result also needs the printer to end in neither the Error nor the Aborted state.
    return ok && printer.printerState() != QPrinter::Error && printer.printerState() != QPrinter::Aborted;
}
