#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

struct CodecParams;

namespace benchenv {

// A photograph-like picture: soft gradients, sharp edges and fine grain, different per seed, so
// the codecs see the work a real photograph gives them. grain is the grain's amplitude, a power
// of two: 8 gives a camera's noisy picture, 4 a cleaner one whose JPEG is about half the size.
QImage syntheticPhoto(int width, int height, quint32 seed, int grain = 8);

// count such pictures as JPEG streams encoded with params, of seeds firstSeed, firstSeed + 1, ...
QList<QByteArray> syntheticJpegs(int count, int width, int height, const CodecParams &params, quint32 firstSeed,
                                 int grain = 8);

} // namespace benchenv
