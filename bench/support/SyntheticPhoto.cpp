/*
 * Builds seeded, photograph-like RGB pictures and their JPEG streams. A pseudo-random generator is
 * advanced once per pixel in row order, so a picture depends only on its size, seed and grain.
 * Each pixel combines a smooth sine and cosine field, a pattern of bright blocks, a horizontal
 * ramp and signed grain noise.
 */
#include "SyntheticPhoto.h"

#include "images/ImageCodec.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace benchenv {

QImage syntheticPhoto(int width, int height, quint32 seed, int grain)
{
    QImage image = images::allocateImage(width, height, QImage::Format_RGB888);
    // The generator starts from the seed, so equal seeds give pictures that match byte for byte.
    quint32 state = seed * 2654435761u + 1;
    // The grain takes the top bits of the generator's state: 0..2 * grain - 1, less grain.
    const int grainShift = 32 - std::countr_zero(unsigned(2 * grain));
    // The wave frequencies vary with seed % 7 and seed % 5, so neighbouring seeds differ in their
    // gradients as well as their noise.
    const double fx = 0.002 + (seed % 7) * 0.0007, fy = 0.003 + (seed % 5) * 0.0006;
    for (int y = 0; y < height; ++y) {
        uchar *line = image.scanLine(y);
        const double sy = std::sin(y * fy);
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> grainShift) - grain;
            const double sx = std::cos(x * fx);
            // Cells 97 wide, shifted by seed * 37, and 131 tall become blocks when their summed
            // indices are divisible by 5. For seed 0 the cell at the origin is one.
            const bool block = ((x + int(seed) * 37) / 97 + y / 131) % 5 == 0;
            // The base swings 128 ± 90, that is 38..218, before the block offsets and the noise
            // are added, and each channel is then clamped to 0..255.
            const int base = int(128 + 90 * sx * sy);
            line[3 * x] = uchar(std::clamp(base + noise + (block ? 60 : 0), 0, 255));
            // Green is a left-to-right ramp from 0 towards 200, plus the noise.
            line[3 * x + 1] = uchar(std::clamp(int(x * 200.0 / width) + noise, 0, 255));
            line[3 * x + 2] = uchar(std::clamp(255 - base + noise - (block ? 50 : 0), 0, 255));
        }
    }
    return image;
}

QList<QByteArray> syntheticJpegs(int count, int width, int height, const CodecParams &params, quint32 firstSeed, int grain)
{
    QList<QByteArray> jpegs;
    for (int i = 0; i < count; ++i)
        jpegs << images::encodeJpeg(syntheticPhoto(width, height, firstSeed + quint32(i), grain), params);
    return jpegs;
}

} // namespace benchenv
