/*
 * Routes image bytes to the per-format codecs and guards sizes around them. detectFormat picks a
 * format from the first bytes, decodeUpright decodes by that format, and encodeImage and
 * writeImageFile encode by a chosen format or a file extension. makeLineWriter builds streaming
 * writers that encodeByLines feeds one row at a time, top to bottom, before calling finish.
 * readSourceFile loads a whole file and detects that it changed while being read. checkClaimedSize
 * and allocateImage refuse sizes before memory is taken, and normalized brings any image to 8-bit
 * RGB or grey; every failure is thrown as Error.
 */
#include "images/ImageCodec.h"

#include "images/LineIo.h"
#include "images/Orientation.h"

#include "store/Error.h"
#include "store/FileErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <new>
#include <limits>

namespace images {
namespace {

bool startsWith(QByteArrayView bytes, const char *magic, qsizetype size)
{
    // The size test comes first, so memcmp never reads past a stream shorter than the magic; such
    // a stream simply does not match.
    return bytes.size() >= size && std::memcmp(bytes.data(), magic, size_t(size)) == 0;
}

} // namespace

ImageFileFormat detectFormat(QByteArrayView bytes)
{
    // The tests run in order and the first match wins.
    if (startsWith(bytes, "\xFF\xD8\xFF", 3))
        return ImageFileFormat::Jpeg;
    if (startsWith(bytes, "\x00\x00\x00\x0C\x6A\x50\x20\x20\x0D\x0A\x87\x0A", 12))
        return ImageFileFormat::Jp2;
    if (startsWith(bytes, "\xFF\x4F\xFF\x51", 4))
        return ImageFileFormat::J2k;
    if (startsWith(bytes, "II*\0", 4) || startsWith(bytes, "MM\0*", 4) || startsWith(bytes, "II+\0", 4)
        || startsWith(bytes, "MM\0+", 4))
        return ImageFileFormat::Tiff;
    if (startsWith(bytes, "\x89PNG\r\n\x1A\n", 8))
        return ImageFileFormat::Png;
    // A stream that starts with the two letters but is shorter than 26 bytes is Unknown, not Bmp.
    if (startsWith(bytes, "BM", 2) && bytes.size() >= 26)
        return ImageFileFormat::Bmp;
    return ImageFileFormat::Unknown;
}

QImage decodeUpright(QByteArrayView bytes)
{
    // An empty stream is refused before detection, so its message says it is empty rather than of
    // an unknown format.
    if (bytes.isEmpty())
        throw Error(QStringLiteral("Изображение пусто"));
    switch (detectFormat(bytes)) {
    case ImageFileFormat::Jpeg:
        // JPEG is the only branch that applies an orientation here, since decodeJpeg returns
        // pixels as stored.
        return applyOrientation(decodeJpeg(bytes), jpegOrientation(bytes));
    case ImageFileFormat::Jp2:
    case ImageFileFormat::J2k:
        return decodeJpeg2000(bytes);
    case ImageFileFormat::Tiff:
        return decodeTiff(bytes); // libtiff's reader applies the TIFF's own orientation
    case ImageFileFormat::Png:
        return decodePng(bytes);
    case ImageFileFormat::Bmp:
        return decodeBmp(bytes);
    case ImageFileFormat::Unknown:
        break;
    }
    throw Error(QStringLiteral("Неизвестный формат изображения"));
}

QByteArray readSourceFile(const SourceFile &source, qint64 maxBytes,
                          const std::function<void(qint64 bytesRead)> &progress)
{
    const QString &fileName = source.name;
    QFile file;
    openSourceFile(file, source);
    const qint64 size = file.size();
    if (size == 0)
        throw Error(QStringLiteral("Файл «%1» пуст").arg(fileName));
    // A maxBytes of 0 or below means no limit. For example, a 30 MiB file against a 25 MiB limit
    // reports 30.0 and 25.
    if (maxBytes > 0 && size > maxBytes)
        throw Error(QStringLiteral("Файл «%1» слишком велик: %2 МБ при пределе %3 МБ")
                        .arg(fileName)
                        .arg(double(size) / (1024 * 1024), 0, 'f', 1)
                        .arg(maxBytes / (1024 * 1024)));
    QByteArray bytes;
    try {
        // A huge size can make resize throw bad_alloc, which becomes an Error naming the file.
        bytes.resize(qsizetype(size));
    } catch (const std::bad_alloc &) {
        throw Error(QStringLiteral("Недостаточно памяти, чтобы прочитать файл «%1»").arg(fileName));
    }
    // Reading in 4 MiB pieces lets progress report between pieces: a 10 MiB file is read as 4, 4
    // and 2 MiB, with progress called at 4, 8 and 10 MiB.
    constexpr qint64 kPiece = 4 * 1024 * 1024;
    qint64 done = 0;
    while (done < size) {
        const qint64 n = file.read(bytes.data() + done, std::min(kPiece, size - done));
        if (n < 0)
            throw Error(store::lastFileError(fileName, store::FileAccess::Read));
        // A read of 0 before the size taken at open is reached means the file got shorter.
        if (n == 0)
            throw Error(QStringLiteral("Файл «%1» изменился во время чтения: он стал короче").arg(fileName));
        done += n;
        if (progress)
            progress(done);
    }
    char extra = 0;
    // One more byte beyond the size taken at open means the file grew during the read.
    if (file.read(&extra, 1) != 0)
        throw Error(QStringLiteral("Файл «%1» изменился во время чтения: он стал длиннее").arg(fileName));
    return bytes;
}

QImage readImageFile(const SourceFile &file)
{
    const QByteArray bytes = readSourceFile(file);
    try {
        // Only decode errors are rewrapped with the file name; errors from readSourceFile pass
        // through unchanged.
        return decodeUpright(bytes);
    } catch (const Error &e) {
        throw Error(unreadableFileMessage(file.name, e.message()));
    }
}

void checkClaimedSize(qint64 width, qint64 height, qint64 dataBytes, qint64 pixelsPerByte, const char *formatName)
{
    if (width < 1 || height < 1)
        throw Error(QStringLiteral("Изображение %1 повреждено: недопустимый размер %2 × %3")
                        .arg(QLatin1String(formatName))
                        .arg(width)
                        .arg(height));
    // A header may claim sides of up to 2^32 - 1 each, whose product does not fit in 64 bits:
    // the sides are checked before they are multiplied.
    const bool sidesFit = width <= std::numeric_limits<int>::max() && height <= std::numeric_limits<int>::max();
    // Sides of up to 2^31 - 1 each multiply safely in 64 bits. When a side is larger, the message
    // computes the megapixels in double instead.
    const qint64 pixels = sidesFit ? width * height : 0;
    // For example, 40000 × 30000 is 1.2e9 points, above kMaxPixels, and is reported as 1200
    // megapixels.
    if (!sidesFit || pixels > kMaxPixels)
        throw Error(QStringLiteral("Изображение %1 × %2 (%3 мегапикселей) больше допустимых %4 мегапикселей")
                        .arg(width)
                        .arg(height)
                        .arg(sidesFit ? pixels / 1000000 : qint64(double(width) * double(height) / 1e6))
                        .arg(kMaxPixels / 1000000));
    // pixelsPerByte must be above 0. Equality is refused too: 1000 × 1000 at 8 points a byte needs
    // more than 125000 bytes of data.
    if (dataBytes < 1 || pixels / pixelsPerByte >= dataBytes)
        throw Error(QStringLiteral("Изображение %1 повреждено: заголовок обещает %2 × %3 точек, а данных в файле "
                                   "всего %4 байт")
                        .arg(QLatin1String(formatName))
                        .arg(width)
                        .arg(height)
                        .arg(dataBytes));
}

QString unreadableFileMessage(const QString &fileName, const QString &reason)
{
    return QStringLiteral("Не удалось прочитать изображение из файла «%1»: %2").arg(fileName, reason);
}

QString fileExtension(const QString &fileName)
{
    // Taking only the last path component keeps a dot in a folder name from counting. "dir.x/file"
    // gives an empty extension, and "a.tar.GZ" gives ".GZ".
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

ImageFileFormat storageFormat(int imageFormat)
{
    switch (imageFormat) {
    case 1:
        return ImageFileFormat::Jp2;
    case 2:
        return ImageFileFormat::Tiff;
    default:
        return ImageFileFormat::Jpeg;
    }
}

ImageFileFormat formatForFileName(const QString &fileName)
{
    // Lowering the case lets ".JPG" and ".Jpeg" match.
    const QString ext = fileExtension(fileName).toLower();
    if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg"))
        return ImageFileFormat::Jpeg;
    if (ext == QLatin1String(".png"))
        return ImageFileFormat::Png;
    if (ext == QLatin1String(".tif") || ext == QLatin1String(".tiff"))
        return ImageFileFormat::Tiff;
    if (ext == QLatin1String(".bmp"))
        return ImageFileFormat::Bmp;
    if (ext == QLatin1String(".jp2"))
        return ImageFileFormat::Jp2;
    return ImageFileFormat::Unknown;
}

QByteArray encodeImage(const QImage &image, ImageFileFormat format, const CodecParams &params)
{
    if (image.isNull())
        throw Error(QStringLiteral("Нет изображения для записи"));
    switch (format) {
    case ImageFileFormat::Jpeg:
        return encodeJpeg(image, params);
    case ImageFileFormat::Jp2:
        return encodeJp2(image, params);
    case ImageFileFormat::Tiff:
        return encodeTiff(image, params);
    case ImageFileFormat::Png:
        return encodePng(image);
    case ImageFileFormat::Bmp:
        return encodeBmp(image);
    case ImageFileFormat::J2k:
    case ImageFileFormat::Unknown:
        break;
    }
    throw Error(QStringLiteral("Запись в этом формате не поддерживается"));
}

void writeImageFile(const QImage &image, const QString &fileName, const CodecParams &params)
{
    const ImageFileFormat format = formatForFileName(fileName);
    if (format == ImageFileFormat::Unknown)
        throw Error(QStringLiteral("Неизвестное расширение файла «%1». Допустимы: .jpg, .jpeg, .png, .tif, "
                                   ".tiff, .bmp, .jp2")
                        .arg(QFileInfo(fileName).fileName()));
    // encodeImage runs to completion as the argument, so an encoding failure throws before any
    // file is written.
    store::writeWholeFile(fileName, encodeImage(image, format, params));
}

QByteArray encodeByLines(const QImage &image, LineWriter &writer)
{
    for (int y = 0; y < image.height(); ++y)
        writer.writeLine(image.constScanLine(y));
    return writer.finish();
}

OutputTooLarge::OutputTooLarge(qint64 limit)
    : Error(QStringLiteral("Изображение больше %1 МБ").arg(limit / (1024 * 1024))), m_limit(limit)
{
}

std::unique_ptr<LineWriter> makeLineWriter(ImageFileFormat format, int width, int height, bool grey,
                                           const CodecParams &params, qint64 maxBytes)
{
    switch (format) {
    case ImageFileFormat::Jpeg:
        return makeJpegWriter(width, height, grey, params, maxBytes);
    case ImageFileFormat::Jp2:
        return makeJp2Writer(width, height, grey, params, 0, maxBytes);
    case ImageFileFormat::Tiff:
        return makeTiffWriter(width, height, grey, params, maxBytes);
    // Only JPEG, JP2 and TIFF have line writers; PNG, BMP, J2k and Unknown are refused.
    default:
        throw Error(QStringLiteral("Запись в этом формате не поддерживается"));
    }
}

QImage allocateImage(qint64 width, qint64 height, QImage::Format format)
{
    // Capping each side at a quarter of int's range keeps width × 4 bytes within an int.
    constexpr qint64 maxSide = std::numeric_limits<int>::max() / 4;
    if (width < 1 || height < 1 || width > maxSide || height > maxSide)
        throw Error(QStringLiteral("Недопустимый размер изображения: %1 × %2").arg(width).arg(height));
    // Every format other than Grayscale8 and RGB888 is sized at 4 bytes a point.
    const qint64 depth = format == QImage::Format_Grayscale8 ? 1 : format == QImage::Format_RGB888 ? 3 : 4;
    // Rows are rounded up to 4 bytes: width 5 in RGB888 gives 15, then 16.
    const qint64 stride = (width * depth + 3) / 4 * 4;
    // Checks height × stride against qsizetype's range before QImage computes the size.
    if (height > std::numeric_limits<qsizetype>::max() / stride)
        throw Error(QStringLiteral("Недопустимый размер изображения: %1 × %2").arg(width).arg(height));
    QImage image(int(width), int(height), format);
    // QImage comes back null when the allocation fails; the message estimates the size in MiB from
    // stride × height.
    if (image.isNull())
        throw Error(QStringLiteral("Недостаточно памяти для изображения %1 × %2 (%3 МБ)")
                        .arg(width)
                        .arg(height)
                        .arg(stride * height / (1024 * 1024)));
    return image;
}

QImage normalized(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_RGB888:
    case QImage::Format_Grayscale8:
        // Images already in a target format are returned as they are, without conversion.
        return image;
    case QImage::Format_Grayscale16:
        // Converting to Grayscale8 drops each 16-bit sample to 8 bits.
        return image.convertToFormat(QImage::Format_Grayscale8);
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8: {
        bool grey = true;
        for (QRgb c : image.colorTable())
            grey = grey && qIsGray(c);
        // A palette or mono image becomes grey only when every table entry is grey and there is no
        // alpha; otherwise it falls through to the RGB path.
        if (grey && !image.hasAlphaChannel())
            return image.convertToFormat(QImage::Format_Grayscale8);
        break;
    }
    default:
        break;
    }
    // Transparent images are painted over a white RGB888 canvas, so transparent points come out
    // white.
    if (image.hasAlphaChannel()) {
        QImage flat = allocateImage(image.width(), image.height(), QImage::Format_RGB888);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        return flat;
    }
    QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // convertToFormat gives a null image when it cannot allocate, which is turned into an Error
    // here.
    if (rgb.isNull())
        throw Error(QStringLiteral("Недостаточно памяти для изображения %1 × %2").arg(image.width()).arg(image.height()));
    return rgb;
}

} // namespace images
