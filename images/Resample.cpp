/*
 * Scales 8-bit grey or RGB images with separable fixed-point filters. weightsFor turns a kernel
 * and a pair of sizes into an Axis of taps for each output point; resampleLine applies an Axis
 * along one row, and verticalPass applies one down the columns, a whole row at a time. resample
 * runs one or both passes on a whole image, while LineResampler runs the horizontal pass on each
 * line as it is added and the vertical pass once in finish.
 */
#include "images/Resample.h"

#include "images/ImageCodec.h"
#include "store/Error.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace images {
namespace {

struct Kernel
{
    double (*weight)(double);
    double support;
};

// A cubic falling from 1 at 0 to 0 at 1, with zero slope at both ends: h(0.5) = 0.5.
double hermite(double x)
{
    x = std::fabs(x);
    return x < 1.0 ? (2.0 * x - 3.0) * x * x + 1.0 : 0.0;
}

// The cubic convolution kernel with a = -0.5: 1 at 0, 0 at 1, negative between 1 and 2, e.g.
// -0.0625 at 1.5.
double bicubic(double x)
{
    constexpr double a = -0.5;
    x = std::fabs(x);
    if (x < 1.0)
        return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
    if (x < 2.0)
        return (((x - 5.0) * x + 8.0) * x - 4.0) * a;
    return 0.0;
}

Kernel kernelOf(ResampleFilter filter)
{
    return filter == ResampleFilter::Hermite ? Kernel{hermite, 1.0} : Kernel{bicubic, 2.0};
}

// Weights in fixed point: 8-bit samples times 22-bit weights stay within 32 bits even with the
// bicubic kernel's negative lobes.
constexpr int kPrecision = 22;

// For each output position: the first input position and the weights of the inputs it takes.
struct Axis
{
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int32_t> weights; // taps per output, padded to `taps`
    int taps = 0;
};

Axis weightsFor(int inSize, int outSize, const Kernel &kernel)
{
    // When shrinking, the kernel is widened by the scale so that each output averages every input
    // it covers. E.g. 1000 to 250 with bicubic: scale 4, support 8, taps 17.
    const double scale = double(inSize) / outSize;
    const double stretch = std::max(1.0, scale);
    const double support = kernel.support * stretch;
    Axis axis;
    axis.taps = int(std::ceil(support)) * 2 + 1;
    axis.first.resize(size_t(outSize));
    axis.count.resize(size_t(outSize));
    axis.weights.assign(size_t(outSize) * size_t(axis.taps), 0);
    std::vector<double> w(size_t(axis.taps));
    for (int o = 0; o < outSize; ++o) {
        // Output point o covers inputs [o × scale, (o + 1) × scale); input point i has its centre
        // at i + 0.5, hence the + 0.5 in the weight's argument.
        const double centre = (o + 0.5) * scale;
        const int lo = std::max(0, int(centre - support + 0.5));
        const int hi = std::min(inSize, int(centre + support + 0.5));
        // The window is cut at the image edges and at taps; the weights are divided by their sum
        // below, so a cut window still adds up to one.
        int n = std::min(hi - lo, axis.taps);
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            w[size_t(i)] = kernel.weight((lo + i - centre + 0.5) / stretch);
            sum += w[size_t(i)];
        }
        int start = lo;
        if (n <= 0 || sum == 0.0) {
            // Nothing under the kernel (cannot happen for these kernels): take the nearest point.
            start = std::clamp(int(centre), 0, inSize - 1);
            n = 1;
            w[0] = sum = 1.0;
        }
        axis.first[size_t(o)] = start;
        axis.count[size_t(o)] = n;
        int32_t *target = &axis.weights[size_t(o) * size_t(axis.taps)];
        for (int i = 0; i < n; ++i)
            target[i] = int32_t(std::lround(w[size_t(i)] / sum * (1 << kPrecision)));
    }
    return axis;
}

inline unsigned char clip8(int32_t accumulated)
{
    // The totals start at half of 1 << 22, so this shift rounds to nearest; negative lobes can
    // push a total below 0 or above 255, hence the clamp.
    const int32_t v = accumulated >> kPrecision;
    return (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v);
}

void resampleLine(const unsigned char *src, unsigned char *dst, const Axis &axis, int outWidth, int channels)
{
    for (int o = 0; o < outWidth; ++o) {
        const int32_t *w = &axis.weights[size_t(o) * size_t(axis.taps)];
        // Samples are interleaved, channels bytes a point; the window starts at first[o] and
        // covers count[o] points.
        const unsigned char *s = src + size_t(axis.first[size_t(o)]) * channels;
        const int n = axis.count[size_t(o)];
        if (channels == 3) {
            int32_t r = 1 << (kPrecision - 1), g = r, b = r;
            for (int i = 0; i < n; ++i) {
                r += s[3 * i] * w[i];
                g += s[3 * i + 1] * w[i];
                b += s[3 * i + 2] * w[i];
            }
            dst[3 * o] = clip8(r);
            dst[3 * o + 1] = clip8(g);
            dst[3 * o + 2] = clip8(b);
        } else {
            int32_t v = 1 << (kPrecision - 1);
            for (int i = 0; i < n; ++i)
                v += s[i] * w[i];
            dst[o] = clip8(v);
        }
    }
}

QImage horizontalPass(const QImage &in, int outWidth, const Kernel &kernel, int channels)
{
    const Axis axis = weightsFor(in.width(), outWidth, kernel);
    QImage out = allocateImage(outWidth, in.height(), in.format());
    for (int y = 0; y < in.height(); ++y)
        resampleLine(in.constScanLine(y), out.scanLine(y), axis, outWidth, channels);
    return out;
}

QImage verticalPass(const QImage &in, int outHeight, const Kernel &kernel, int channels)
{
    const Axis axis = weightsFor(in.height(), outHeight, kernel);
    QImage out = allocateImage(in.width(), outHeight, in.format());
    // Only the points' bytes are touched; a scan line may be padded beyond width × channels.
    const size_t lineBytes = size_t(in.width()) * size_t(channels);
    std::vector<int32_t> sum(lineBytes);
    for (int o = 0; o < outHeight; ++o) {
        // Each of the count[o] input rows is added, weighted, into sum, which starts at the
        // rounding half.
        std::fill(sum.begin(), sum.end(), 1 << (kPrecision - 1));
        const int32_t *w = &axis.weights[size_t(o) * size_t(axis.taps)];
        for (int i = 0; i < axis.count[size_t(o)]; ++i) {
            const unsigned char *s = in.constScanLine(axis.first[size_t(o)] + i);
            const int32_t weight = w[i];
            for (size_t j = 0; j < lineBytes; ++j)
                sum[j] += s[j] * weight;
        }
        unsigned char *dst = out.scanLine(o);
        for (size_t j = 0; j < lineBytes; ++j)
            dst[j] = clip8(sum[j]);
    }
    return out;
}

} // namespace

QImage resample(const QImage &source, int width, int height, ResampleFilter filter)
{
    if (source.isNull())
        throw Error(QStringLiteral("Нет изображения для масштабирования"));
    if (width < 1 || height < 1)
        throw Error(QStringLiteral("Недопустимый размер изображения: %1 × %2").arg(width).arg(height));
    const QImage in = normalized(source);
    const int channels = in.format() == QImage::Format_Grayscale8 ? 1 : 3;
    const Kernel kernel = kernelOf(filter);
    const bool across = width != in.width();
    const bool down = height != in.height();
    if (!across && !down)
        return in;
    if (!down)
        return horizontalPass(in, width, kernel, channels);
    if (!across)
        return verticalPass(in, height, kernel, channels);
    // The order whose intermediate image is smaller.
    if (qint64(width) * in.height() <= qint64(in.width()) * height)
        return verticalPass(horizontalPass(in, width, kernel, channels), height, kernel, channels);
    // Reached when going down first is smaller, e.g. 1000 × 6000 to 200 × 300: across first would
    // keep 200 × 6000 = 1,200,000 points, down first keeps 1000 × 300 = 300,000.
    return horizontalPass(verticalPass(in, height, kernel, channels), width, kernel, channels);
}

// lines holds each added line already resampled across; y counts the lines added and must reach
// inHeight before finish. across is filled only when the widths differ.
struct LineResampler::Private
{
    Kernel kernel;
    Axis across;
    int inWidth, inHeight, outWidth, outHeight, channels;
    QImage lines; // outWidth x inHeight
    int y = 0;
};

LineResampler::LineResampler(int inWidth, int inHeight, int outWidth, int outHeight, bool grey, ResampleFilter filter)
    : d(std::make_unique<Private>())
{
    if (inWidth < 1 || inHeight < 1 || outWidth < 1 || outHeight < 1)
        throw Error(QStringLiteral("Недопустимый размер изображения: %1 × %2").arg(outWidth).arg(outHeight));
    d->kernel = kernelOf(filter);
    d->inWidth = inWidth;
    d->inHeight = inHeight;
    d->outWidth = outWidth;
    d->outHeight = outHeight;
    d->channels = grey ? 1 : 3;
    if (outWidth != inWidth)
        d->across = weightsFor(inWidth, outWidth, d->kernel);
    d->lines = allocateImage(outWidth, inHeight, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
}

LineResampler::~LineResampler() = default;

void LineResampler::addLine(const unsigned char *line)
{
    if (d->y >= d->inHeight)
        throw Error(QStringLiteral("Лишняя строка изображения"));
    // line must hold inWidth × channels interleaved bytes.
    unsigned char *target = d->lines.scanLine(d->y++);
    if (d->outWidth == d->inWidth)
        std::copy(line, line + size_t(d->inWidth) * d->channels, target);
    else
        resampleLine(line, target, d->across, d->outWidth, d->channels);
}

QImage LineResampler::finish()
{
    if (d->y != d->inHeight)
        throw Error(QStringLiteral("Изображение прочитано не полностью"));
    // Equal heights return the buffer itself; otherwise the vertical pass turns inHeight rows into
    // outHeight.
    if (d->outHeight == d->inHeight)
        return d->lines;
    return verticalPass(d->lines, d->outHeight, d->kernel, d->channels);
}

} // namespace images
