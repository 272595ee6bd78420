#pragma once

#include <QImage>
#include <QString>

namespace store {
class Connection;
}

// A sample catalogue that looks like a real archive: four fonds of about forty documents with
// annotations, authors, carriers, storage places, every kind of date, a topic tree, publications
// and photographs printed as old prints.
namespace sample {

// The folder of photographs the sample uses when it is there: the nature photographs of
// Debian's mate-backgrounds (GPL-2+), installed by tools/setup.sh.
QString defaultPhotoFolder();

// Fills an empty catalogue. Photographs are taken from photoFolder by their file names; a
// document whose photograph is missing gets a picture drawn here instead, so the sample is
// whole on any machine. Returns the number of documents written.
int fillArchiveSample(store::Connection &connection, const QString &photoFolder = defaultPhotoFolder());

// A picture turned into an aged sepia print on a paper mount, at most maxSide pixels on its
// long side. The grain is seeded, so the same picture always gives the same print.
QImage agedPrint(const QImage &picture, int maxSide, quint32 seed);

// A street scene drawn in place of a missing photograph; the seed varies the skyline.
QImage drawnScene(int width, int height, quint32 seed);

} // namespace sample
