#pragma once

#include "images/CodecParams.h"
#include "images/SourceFile.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class TDBMod;

// The image pair of a document: the full image and its JPEG thumbnail, one row of `photos`.

// Makes the file the current document's image. A file named exactly "*.jpg" is kept byte for
// byte (it must be a whole, undamaged JPEG); any other is decoded, turned upright and encoded in
// the storage format. The thumbnail is 360 wide for
// wide images. The document must be saved already (it has an id). Everything is decoded and
// checked before the row is touched; on any error the pending photos row is cancelled and
// nothing is saved. `MyThumbs` is left as it was: re-read it to show the new thumbnail.
void StoreImageFile(TDBMod &db, const QString &fileName);

// Makes a scanned image the current document's image: encoded in the storage format, with a
// thumbnail 280 wide for wide images. Same checks and guarantees as StoreImageFile.
void StoreScannedImage(TDBMod &db, const QImage &image);

namespace images {
struct ImagePair;
}
// Makes a pair prepared earlier the current document's image, with the same checks and
// guarantees as StoreImageFile. `fileName`: the file it was made from, named when the server
// refuses it; empty for a scan.
void StoreImagePair(TDBMod &db, const images::ImagePair &pair, const QString &fileName = {});

// The current document's thumbnail (MyThumbs' current row; the set is opened when closed);
// a null image when the document has no photos row or an empty thumbnail.
QImage GetThumbnail(TDBMod &db);

// Writes the current document's image (myPhotos' current row; the set is opened when closed)
// to the file, in the format its extension names without regard to case: .jpg/.jpeg, .png,
// .tif/.tiff, .bmp, .jp2. Raises an Error for another extension, a document without image or
// a failed write (the previous file then stays intact). Returns true.
bool SaveImageToFile(TDBMod &db, const QString &fileName);

namespace images {

// The server's packet limit: a photos row (image, thumbnail and the statement around them)
// must stay below it.
constexpr qint64 kPacketLimit = qint64(32) * 1024 * 1024;
constexpr qint64 kRowOverhead = 64 * 1024;

// An image pair ready to be stored.
struct ImagePair
{
    QByteArray image;
    QByteArray thumb;
};

// The pair made from a file by the rules of StoreImageFile, without touching the catalogue.
ImagePair makeImagePairFromFile(const SourceFile &file, int imageFormat, const CodecParams &params);
// The pair made from a decoded image (a scan): encoded in the storage format.
ImagePair makeImagePair(const QImage &image, int imageFormat, const CodecParams &params, int thumbWideWidth);
// The thumbnail of a file's stream by the rule for files (wide ones 360 wide), upright, not yet
// encoded. A JPEG is decoded at the smallest DCT scale that leaves twice the thumbnail's size;
// the rule applies to its size once turned by its EXIF orientation.
QImage thumbnailOfStream(const QByteArray &bytes);
// Refuses a pair that the server would not take in one packet.
void checkPacketLimit(const ImagePair &pair);
// Refuses, naming the image (its file, or the scanner when `fileName` is empty) and the limit
// with its server setting, a pair whose row the catalogue's server would not take: more than
// its max_allowed_packet in one statement, or on a cluster node more than its
// wsrep_max_ws_size to replicate (a row replaced counts with its old image, `replacedBytes`).
void requireServerTakes(TDBMod &db, const ImagePair &pair, qint64 replacedBytes, const QString &fileName);

// ---- file dialogs

// The open dialog for image files (dlgPhoto) and the image save dialog (dlgSave), in the
// program's "description|patterns|..." form, exactly as their texts read.
QString photoFilterText();
QString saveFilterText();
// The save dialog's default extension, without the dot.
QString saveDefaultSuffix();
// A "description|patterns|..." filter in the form Qt's file dialogs take ("description
// (*.a *.b);;..."). "*.*" becomes "*" so that names without a dot are listed too. Qt's own
// file dialog matches the patterns without regard to case.
QString qtFileFilter(const QString &filterText);
// The name a save dialog returned with the extension of the chosen Qt filter appended, unless
// it already ends with a known image extension (any case).
QString withImageExtension(const QString &fileName, const QString &selectedQtFilter);
// The preset name of a document's image file: Ф.<fnum>.Оп.<onum>.Д.<dnum>.Л.<list>, with any
// "/" in the values turned into "_", cut so that an image extension still fits in a file name.
QString imageFileBaseName(const QString &fnum, const QString &onum, const QString &dnum, const QString &list);
// The name cut at a character boundary so that, encoded for the file system, it takes at most
// maxBytes bytes (255 is the limit of one file name).
QString fitFileName(const QString &name, int maxBytes = 255);

} // namespace images
