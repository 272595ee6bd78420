#pragma once

#include <QImage>

#include <memory>

namespace images {

enum class ResampleFilter { Hermite, Bicubic };

// The image scaled to exactly width x height points (both at least 1), by two separable passes
// with the filter widened when shrinking. 8-bit RGB stays RGB, 8-bit grey stays grey; other
// formats are converted first. The intermediate image is the smaller of the two pass orders, so
// shrinking a very large scan needs little memory besides the scan itself.
QImage resample(const QImage &image, int width, int height, ResampleFilter filter);

// The same resampling fed line by line: each line is resampled across as it comes, and the
// lines are combined down at the end. Memory: the result's width times the source's height.
class LineResampler
{
public:
    LineResampler(int inWidth, int inHeight, int outWidth, int outHeight, bool grey, ResampleFilter filter);
    ~LineResampler();
    LineResampler(const LineResampler &) = delete;
    LineResampler &operator=(const LineResampler &) = delete;

    void addLine(const unsigned char *line);
    QImage finish();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace images
