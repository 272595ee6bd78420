#pragma once

#include <QImage>

namespace benchenv {

// A photograph-like picture: soft gradients, sharp edges and fine grain, different per seed, so
// the codecs see the work a real photograph gives them.
QImage syntheticPhoto(int width, int height, quint32 seed);

} // namespace benchenv
