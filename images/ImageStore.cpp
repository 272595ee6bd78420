/*
 * Turns image files and scans into a stored image plus a JPEG thumbnail, writes them into the
 * current document's photos row, and reads them back for display or export. Each store entry point
 * first checks that the document is posted. It then builds or takes a pair and checks the pair
 * against the packet limit. Last, storePair re-reads the photos row, asks the server limits about
 * the new row plus what it replaces, and appends or edits, cancelling on failure. File pairs take
 * one of three paths: a .jpg kept as read, a TIFF streamed line by line, or a full decode. The
 * rest converts the program's "description|patterns" dialog filters and builds file names that fit
 * the file system.
 */
#include "images/ImageStore.h"

#include "images/ImageCodec.h"
#include "images/LineIo.h"
#include "images/Orientation.h"
#include "images/Resample.h"
#include "images/Thumbnail.h"
#include "store/DBMod.h"
#include "store/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

using images::ImagePair;

namespace images {
namespace {

// A JPEG source for a thumbnail is decoded at the smallest DCT scale (1/8 .. 8/8) that still
// leaves twice the thumbnail's points on each side; the Hermite filter does the rest. The
// thumbnail then stays above 40 dB PSNR of one made from the full decode, even on hard-edged
// patterns; with the thumbnail's size alone it fell to 26 dB on those.
constexpr int kThumbDecodeOversample = 2;

// Field names in the photos row; the thumbs dataset is read through kThumb as well.
const QString kImage = QStringLiteral("image");
const QString kThumb = QStringLiteral("thumb");

// `bytes` excludes the row overhead, so the shown size can read 32.0 MB against a 32 MB limit:
// 33,550,000 data bytes plus 65,536 overhead exceed 33,554,432, yet print as 32.0.
[[noreturn]] void tooLarge(qint64 bytes)
{
    throw Error(QStringLiteral("Изображение слишком велико для каталога: %1 МБ при пределе %2 МБ. "
                               "Уменьшите размер изображения или качество и повторите.")
                    .arg(double(bytes) / (1024 * 1024), 0, 'f', 1)
                    .arg(kPacketLimit / (1024 * 1024)));
}

// Used when the line writer stops part way, so no final size exists to report; only the limit is
// named.
[[noreturn]] void tooLargeWhileWriting()
{
    throw Error(QStringLiteral("Изображение слишком велико для каталога: больше %1 МБ. "
                               "Уменьшите размер изображения или качество и повторите.")
                    .arg(kPacketLimit / (1024 * 1024)));
}

} // namespace

// An Insert state means the document row is not posted yet, so it is refused even when an id is
// already filled in.
static void requirePostedDocument(TDBMod &db)
{
    store::Dataset &docs = db.myDocs;
    if (!docs.isOpen() || docs.isEmpty())
        throw Error(QStringLiteral("Нет текущего документа для фотографии"));
    if (docs.state() == store::DatasetState::Insert || docs.value(QStringLiteral("id")).isNull())
        throw Error(QStringLiteral("Документ ещё не сохранён. Сохраните документ, затем добавьте фотографию."));
}

// Puts the pair into the current document's photos row: the existing row when there is one,
// otherwise a new row linked to the document.
static void storePair(TDBMod &db, const ImagePair &pair, const QString &fileName)
{
    // Reopened even when already open, so that the row and its sizes are read afresh before the
    // replaced bytes are counted.
    store::Dataset &photos = db.myPhotos;
    if (photos.isOpen())
        photos.close();
    photos.open();
    // Old image plus old thumbnail, e.g. 10,000,000 + 40,000 gives 10,040,000; 0 when the document
    // has no photos row yet.
    const qint64 replaced = photos.isEmpty() ? 0
                                             : qint64(photos.value(kImage).toByteArray().size())
                                                   + photos.value(kThumb).toByteArray().size();
    // Checked before append or edit, so a refusal leaves the dataset untouched in browse state.
    requireServerTakes(db, pair, replaced, fileName);
    try {
        if (photos.isEmpty())
            photos.append();
        else
            photos.edit();
        photos.setValue(kImage, pair.image);
        photos.setValue(kThumb, pair.thumb);
        photos.post();
    } catch (...) {
        if (photos.state() == store::DatasetState::Edit || photos.state() == store::DatasetState::Insert)
            photos.cancel();
        throw;
    }
}

QImage thumbnailOfStream(const QByteArray &bytes)
{
    // Any format other than JPEG is decoded whole and turned upright before it is reduced.
    if (detectFormat(bytes) != ImageFileFormat::Jpeg)
        return makeThumbnail(decodeUpright(bytes), kThumbWidthFromFile);
    // The rule applies to the upright picture; the reduced decode is of the stored one.
    const JpegHeader header = readJpegHeader(bytes);
    const int orientation = jpegOrientation(bytes);
    // A JPEG is reduced while it decodes, and only up to a requested size. The target is computed
    // on the upright sides, turned back to the stored sides, and doubled; e.g. a target of W×H on
    // a side-swapping orientation asks the decoder for 2H×2W.
    const QSize upright = orientedSize(QSize(header.width, header.height), orientation);
    const QSize target = thumbnailSize(upright.width(), upright.height(), kThumbWidthFromFile);
    const QImage reduced = decodeJpeg(bytes, orientedSize(target, orientation) * kThumbDecodeOversample);
    // The upright full size goes along with the reduced picture, so the size rule applies to the
    // original rather than to the reduced decode.
    return makeThumbnail(applyOrientation(reduced, orientation), kThumbWidthFromFile, upright);
}

void checkPacketLimit(const ImagePair &pair)
{
    // Counted in 64-bit so that two sizes near the limit cannot overflow; the overhead stands for
    // the statement around the two values.
    const qint64 total = qint64(pair.image.size()) + pair.thumb.size() + kRowOverhead;
    if (total > kPacketLimit)
        tooLarge(qint64(pair.image.size()) + pair.thumb.size());
}

void requireServerTakes(TDBMod &db, const ImagePair &pair, qint64 replacedBytes, const QString &fileName)
{
    const qint64 row = qint64(pair.image.size()) + pair.thumb.size() + kRowOverhead;
    // The limit check gets two sizes: the new row alone, and the new row together with the row it
    // replaces.
    const std::optional<store::WriteLimit> limit = db.MyServer.exceededLimit(row, row + replacedBytes);
    if (!limit)
        return;
    const QString image = fileName.isEmpty() ? QStringLiteral("Изображение со сканера")
                                             : QStringLiteral("Изображение «%1»").arg(QFileInfo(fileName).fileName());
    // The cluster setting decides the wording, and whether the replaced image is named in the
    // size.
    const bool cluster = limit->setting == QLatin1String("wsrep_max_ws_size");
    const QString size = cluster && replacedBytes > 0
                             ? QStringLiteral("вместе с миниатюрой и заменяемым изображением это %1 МБ")
                                   .arg(store::megabytes(row + replacedBytes))
                             : QStringLiteral("вместе с миниатюрой это %1 МБ").arg(store::megabytes(row));
    throw Error(QStringLiteral("%1 не сохранено: %2, а %3 не более %4 МБ за одну запись (параметр сервера %5). "
                               "Уменьшите размер изображения или качество либо попросите администратора сервера "
                               "увеличить %5.")
                    .arg(image, size,
                         cluster ? QStringLiteral("кластер серверов базы данных передаёт между узлами")
                                 : QStringLiteral("сервер базы данных принимает"),
                         store::megabytes(limit->bytes), limit->setting));
}

ImagePair makeImagePairFromFile(const SourceFile &file, int imageFormat, const CodecParams &params)
{
    const QString &fileName = file.name;
    ImagePair pair;
    QImage thumb;
    // Only an extension equal to ".jpg" as fileExtension returns it takes this path; ".jpeg" and
    // others are decoded and re-encoded below.
    if (fileExtension(fileName) == QLatin1String(".jpg")) {
        // Kept byte for byte, EXIF orientation and all. The thumbnail's decode reads every coded
        // block (only the inverse DCT is reduced), so a damaged file is refused here.
        struct stat info = {};
        // An early refusal that uses the size on disk before anything is read. If stat fails, the
        // read's own cap of the same room still applies.
        if (::stat(file.pathOnDisk().constData(), &info) == 0 && info.st_size + kRowOverhead > kPacketLimit)
            tooLarge(info.st_size);
        pair.image = readSourceFile(file, kPacketLimit - kRowOverhead);
        // The content must really be JPEG, since the bytes are stored as they are.
        if (detectFormat(pair.image) != ImageFileFormat::Jpeg)
            throw Error(QStringLiteral("Файл «%1» назван как изображение JPEG, но не является им. Сохраните его "
                                       "с расширением его настоящего формата и повторите.")
                            .arg(fileName));
        try {
            thumb = thumbnailOfStream(pair.image);
        } catch (const Error &e) {
            // Decode errors are reworded to name the file.
            throw Error(unreadableFileMessage(fileName, e.message()));
        }
    } else if (std::unique_ptr<LineReader> lines = openTiffLines(file)) {
        // A TIFF in strips goes line by line into the stored format and the thumbnail, so a
        // large scan is never held whole.
        const QSize size = thumbnailSize(lines->width(), lines->height(), kThumbWidthFromFile);
        // Each source line feeds both the thumbnail resampler and the storage writer, so neither
        // needs the whole picture.
        LineResampler thumbLines(lines->width(), lines->height(), size.width(), size.height(), lines->grey(),
                                 ResampleFilter::Hermite);
        // The writer gives up as soon as the stream cannot fit in a row.
        std::unique_ptr<LineWriter> writer = makeLineWriter(storageFormat(imageFormat), lines->width(), lines->height(),
                                                            lines->grey(), params, kPacketLimit - kRowOverhead);
        // One line of 8-bit samples, 1 or 3 per point; e.g. 5000 points wide in colour gives
        // 15,000 bytes.
        std::vector<unsigned char> line(size_t(lines->width()) * (lines->grey() ? 1 : 3));
        for (int y = 0; y < lines->height(); ++y) {
            try {
                lines->readLine(line.data());
            } catch (const Error &e) {
                throw Error(unreadableFileMessage(fileName, e.message()));
            }
            thumbLines.addLine(line.data());
            try {
                writer->writeLine(line.data());
            } catch (const OutputTooLarge &) {
                tooLargeWhileWriting();
            }
        }
        lines.reset();
        try {
            pair.image = writer->finish();
        } catch (const OutputTooLarge &) {
            // The writer's final flush can also pass the cap.
            tooLargeWhileWriting();
        }
        thumb = thumbLines.finish();
    } else {
        // Other formats are held whole: decoded once, then the thumbnail and the stored encoding
        // are both made from that picture.
        const QImage image = readImageFile(file);
        thumb = makeThumbnail(image, kThumbWidthFromFile);
        pair.image = encodeImage(image, storageFormat(imageFormat), params);
    }
    // The thumbnail is always JPEG, with the same codec parameters as the image.
    pair.thumb = encodeJpeg(thumb, params);
    checkPacketLimit(pair);
    return pair;
}

ImagePair makeImagePair(const QImage &image, int imageFormat, const CodecParams &params, int thumbWideWidth)
{
    if (image.isNull())
        throw Error(QStringLiteral("Нет изображения для сохранения"));
    ImagePair pair;
    // The thumbnail width comes from the caller rather than the file rule.
    pair.thumb = encodeJpeg(makeThumbnail(image, thumbWideWidth), params);
    pair.image = encodeImage(image, storageFormat(imageFormat), params);
    checkPacketLimit(pair);
    return pair;
}

// ---- file dialogs

QString photoFilterText()
{
    return QStringLiteral("Все поддерживаемые виды файлов|*.jpg;*.jpeg;*.tif;*.tiff;*.bmp;*.jp2;*.j2c;*.png|"
                          "Изображения JPEG|*.jpg;*.jpeg|Изображения TIFF|*.tiff;*.tif|Изображения BMP|*.bmp|"
                          "Изображения JPEG-2000|*.jp2;*.j2c;*.j2k|Изображения PNG|*.png");
}

QString saveFilterText() { return QStringLiteral("JPEG|*.jpg|PNG|*.png|TIFF|*.tif|BMP|*.bmp|JPEG 2000|*.jp2"); }

QString saveDefaultSuffix() { return QStringLiteral("jpg"); }

QString qtFileFilter(const QString &filterText)
{
    const QStringList parts = filterText.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken in description/patterns pairs; a trailing odd part is dropped. E.g.
    // "JPEG|*.jpg|PNG|*.png" becomes "JPEG (*.jpg);;PNG (*.png)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &p : patterns)
            if (p.trimmed() == QLatin1String("*.*"))
                p = QStringLiteral("*");
        filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

QString withImageExtension(const QString &fileName, const QString &selectedQtFilter)
{
    // An empty name, or one with an extension formatForFileName already knows, is returned as
    // given.
    if (fileName.isEmpty() || formatForFileName(fileName) != ImageFileFormat::Unknown)
        return fileName;
    static const QRegularExpression firstPattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch m = firstPattern.match(selectedQtFilter);
    // The first "*.ext" of the filter wins, e.g. "scan" with "TIFF (*.tif)" gives "scan.tif"; with
    // no pattern the default "jpg" is used.
    return fileName + QLatin1Char('.') + (m.hasMatch() ? m.captured(1) : saveDefaultSuffix());
}

QString imageFileBaseName(const QString &fnum, const QString &onum, const QString &dnum, const QString &list)
{
    QString name = QStringLiteral("Ф.") + fnum + QStringLiteral(".Оп.") + onum + QStringLiteral(".Д.") + dnum
                   + QStringLiteral(".Л.") + list;
    // "/" separates path parts, so a value holding one would turn the name into a directory path.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return fitFileName(name, 255 - 5); // room for ".jpeg" or ".tiff"
}

QString fitFileName(const QString &name, int maxBytes)
{
    // The whole name is measured first; only an over-long name is cut character by character.
    if (QFile::encodeName(name).size() <= maxBytes)
        return name;
    qsizetype end = 0;
    qsizetype bytes = 0;
    while (end < name.size()) {
        // A surrogate pair is one step so a character is never split; a lone high surrogate at the
        // end goes alone.
        const qsizetype step = name.at(end).isHighSurrogate() && end + 1 < name.size() ? 2 : 1;
        const qsizetype size = QFile::encodeName(name.mid(end, step)).size();
        // The cut stops at the first character that would pass maxBytes; with a UTF-8 file system
        // encoding and maxBytes 5, "Фонд" keeps "Фо" (2 + 2 bytes).
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        end += step;
    }
    return name.left(end);
}

} // namespace images

void StoreImageFile(TDBMod &db, const QString &fileName)
{
    images::requirePostedDocument(db);
    // The document is checked before the file is read, so an unsaved document is refused without
    // decoding anything.
    images::storePair(db, images::makeImagePairFromFile(fileName, db.ImageFormat, db.codec), fileName);
}

void StoreScannedImage(TDBMod &db, const QImage &image)
{
    images::requirePostedDocument(db);
    // An empty file name makes any server refusal name the scanner.
    images::storePair(db, images::makeImagePair(image, db.ImageFormat, db.codec, images::kThumbWidthFromScanner), {});
}

void StoreImagePair(TDBMod &db, const images::ImagePair &pair, const QString &fileName)
{
    images::requirePostedDocument(db);
    // The pair comes from the caller, so it is checked again here before the row is touched.
    images::checkPacketLimit(pair);
    images::storePair(db, pair, fileName);
}

QImage GetThumbnail(TDBMod &db)
{
    store::Dataset &thumbs = db.MyThumbs;
    // Opened only when closed; an open set is not re-read, so a thumbnail stored since then shows
    // only after the caller re-reads it.
    if (!thumbs.isOpen())
        thumbs.open();
    if (thumbs.isEmpty())
        return {};
    const QByteArray bytes = thumbs.value(images::kThumb).toByteArray();
    if (bytes.isEmpty())
        return {};
    return images::decodeUpright(bytes);
}

bool SaveImageToFile(TDBMod &db, const QString &fileName)
{
    // The extension is checked before the dataset is touched.
    if (images::formatForFileName(fileName) == images::ImageFileFormat::Unknown)
        throw Error(QStringLiteral("Неизвестное расширение файла «%1». Допустимы: .jpg, .jpeg, .png, .tif, .tiff, "
                                   ".bmp, .jp2")
                        .arg(QFileInfo(fileName).fileName()));
    store::Dataset &photos = db.myPhotos;
    if (!photos.isOpen())
        photos.open();
    const QByteArray bytes = photos.isEmpty() ? QByteArray() : photos.value(images::kImage).toByteArray();
    if (bytes.isEmpty())
        throw Error(QStringLiteral("У документа нет фотографии"));
    // The stored bytes are decoded and turned upright, then re-encoded in the format the extension
    // names. A failed write comes back as an Error, so the function returns only true.
    images::writeImageFile(images::decodeUpright(bytes), fileName, db.codec);
    return true;
}
