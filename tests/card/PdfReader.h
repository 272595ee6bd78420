#pragma once

// Reads back what a print to a PDF file put on paper, with poppler's tools: the document's
// metadata and page count (pdfinfo) and where the ink lies on a page (pdftoppm).
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

namespace pdf {

inline QMap<QString, QString> info(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path});
    p.waitForFinished(30000);
    QMap<QString, QString> out;
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0)
            out.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return out;
}

// The page rendered at a low resolution, and the box of its non-white pixels.
struct Page
{
    QImage image;
    QRect ink;
};

inline Page render(const QString &path, int page = 1, int dpi = 30)
{
    QTemporaryDir dir;
    QProcess p;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                         QString::number(page), QStringLiteral("-l"), QString::number(page),
                                         QStringLiteral("-singlefile"), QStringLiteral("-png"), path, prefix});
    p.waitForFinished(30000);
    Page out;
    out.image = QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    int left = out.image.width(), top = out.image.height(), right = -1, bottom = -1;
    for (int y = 0; y < out.image.height(); ++y)
        for (int x = 0; x < out.image.width(); ++x)
            if (qGray(out.image.pixel(x, y)) < 200) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right >= 0)
        out.ink = QRect(QPoint(left, top), QPoint(right, bottom));
    return out;
}

} // namespace pdf
