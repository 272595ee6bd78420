#pragma once

// TEMPORARY STAND-IN: image storage is being built on another branch. These minimal versions
// let the card's image page run until that work is merged; this file is removed then.

#include <QImage>
#include <QString>

class TDBMod;

namespace standin {

QImage GetThumbnail(TDBMod &db);
void StoreImageFile(TDBMod &db, const QString &file);
void SaveImageToFile(TDBMod &db, const QString &file);
QImage decodeImage(const QByteArray &data);

} // namespace standin
