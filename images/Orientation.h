#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSize>

// The EXIF orientation of a photograph (1..8): how the stored pixels must be turned to stand
// upright. Cameras write the pixels as the sensor saw them and put the turn in the tag.
namespace images {

// The orientation in a JPEG stream's EXIF segment; 1 (as stored) when there is none or it is
// unreadable or out of range.
int jpegOrientation(QByteArrayView jpeg);
// The orientation in the payload of an APP1 segment ("Exif\0\0" and a TIFF structure).
int exifOrientation(QByteArrayView app1);

// The size of a w x h picture once turned: sides swapped for 5..8.
QSize orientedSize(QSize size, int orientation);
// The picture turned upright: mirrored and/or rotated, pixel for pixel; 8-bit grey and RGB.
QImage applyOrientation(const QImage &image, int orientation);

} // namespace images
