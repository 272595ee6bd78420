/*
 * Reads and writes document pictures through QImage. A thumbnail comes from the MyThumbs dataset.
 * Storing checks that the file decodes, makes a JPEG thumbnail and writes the file's original
 * bytes with it for the current document. Saving decodes the stored bytes of myPhotos and writes
 * them out.
 */
#include "card/forms/ImageStandIn.h"

#include "store/DBMod.h"
#include "store/Error.h"

#include <QBuffer>
#include <QFile>

namespace standin {

QImage decodeImage(const QByteArray &data) { return QImage::fromData(data); }

QImage GetThumbnail(TDBMod &db)
{
    // A closed or empty thumbnail dataset gives a null image.
    if (!db.MyThumbs.isOpen() || db.MyThumbs.isEmpty())
        return {};
    return decodeImage(db.MyThumbs.value("thumb").toByteArray());
}

void StoreImageFile(TDBMod &db, const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось открыть файл %1").arg(file));
    const QByteArray bytes = f.readAll();
    const QImage image = decodeImage(bytes);
    // The image is decoded before the document id is checked, so an unreadable file fails first.
    if (image.isNull())
        throw Error(QStringLiteral("Не удалось прочитать изображение %1").arg(file));
    QByteArray thumb;
    QBuffer buffer(&thumb);
    buffer.open(QIODevice::WriteOnly);
    // The thumbnail fits within 160 x 120 and keeps its aspect ratio: 4000 x 3000 gives 160 x 120,
    // and 3000 x 4000 gives 90 x 120.
    image.scaled(160, 120, Qt::KeepAspectRatio).save(&buffer, "JPEG");
    const QVariant id = db.myDocs.value("id");
    if (id.isNull())
        throw Error(QStringLiteral("Документ ещё не сохранён"));
    // The file's bytes are stored as read, not re-encoded.
    db.MyServer.executeBound(QStringLiteral("REPLACE INTO photos (doc_id, image, thumb) VALUES (?, ?, ?)"), {id, bytes, thumb});
    if (db.myPhotos.isOpen())
        db.myPhotos.refresh();
}

void SaveImageToFile(TDBMod &db, const QString &file)
{
    if (!db.myPhotos.isOpen())
        db.myPhotos.open();
    // QImage::save picks the format from the file's suffix. An empty dataset or a failed save
    // throws.
    if (db.myPhotos.isEmpty() || !decodeImage(db.myPhotos.value("image").toByteArray()).save(file))
        throw Error(QStringLiteral("Не удалось сохранить изображение в файл %1").arg(file));
}

} // namespace standin
