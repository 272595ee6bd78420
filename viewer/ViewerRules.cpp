/*
 * Holds the image viewer's widget-free rules as free functions over plain values: the zoom step
 * table, caption and status texts, row stepping with wrap-around, the choice and naming of
 * transition effects, the per-frame geometry of each effect, and the decoding of whole images and
 * reduced JPEG previews. No call keeps state for the next; callers pass the step, row, effect
 * number or bytes each time.
 */
#include "viewer/ViewerRules.h"

#include "images/ImageCodec.h"
#include "images/ImageStore.h"
#include "images/Orientation.h"

#include <QPolygon>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>

namespace viewer {

// ---------------------------------------------------------------- zoom

namespace {
constexpr std::array<int, kZoomSteps> kZoomTable{10, 25, 50, 66, 75, 100, 150, 200, 400};
}

// The step is clamped into 0..8 first, so at() never throws: step -3 gives 10 and step 12 gives
// 400.
int zoomPercent(int step) { return kZoomTable.at(size_t(std::clamp(step, 0, kZoomSteps - 1))); }
bool canZoomIn(int step) { return step < kZoomSteps - 1; }
bool canZoomOut(int step) { return step > 0; }
// At the ends the step comes back unchanged: zoomedIn(8) is 8 and zoomedOut(0) is 0.
int zoomedIn(int step) { return canZoomIn(step) ? step + 1 : step; }
int zoomedOut(int step) { return canZoomOut(step) ? step - 1 : step; }

// ---------------------------------------------------------------- texts

QString blankCaption() { return QStringLiteral("Просмотр: "); }

QString windowCaption(const QString &caption, bool inSelection)
{
    QString text = blankCaption() + caption;
    if (inSelection)
        text += QStringLiteral(" (в подборке)");
    return text;
}

QString loadingText() { return QStringLiteral("Загрузка изображения, пожалуйста подождите..."); }

QString zoomText(double percent, const QLocale &locale)
{
    QLocale plain = locale;
    // Without group separators a zoom of 1234.5 prints as one run of digits followed by the
    // locale's decimal separator.
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return QStringLiteral("Масштаб: ") + plain.toString(percent, 'f', 1) + QLatin1Char('%');
}

QString captionDateText(const QString &caption, const QString &customDate)
{
    return caption + QStringLiteral(", ") + customDate;
}

QString shelfMarkText(const QString &fnum, const QString &onum, const QString &dnum, const QString &list)
{
    return QStringLiteral("Ф.") + fnum + QStringLiteral(", Оп.") + onum + QStringLiteral(", Д.") + dnum
           + QStringLiteral(", Л.") + list;
}

QString savePresetName(const QString &shelfMark, const QString &captionDate)
{
    QString name = shelfMark + QLatin1Char('_') + captionDate;
    // A caption such as "1905/1906" would otherwise name a folder that does not exist.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return images::fitFileName(name, 255 - 5); // room for ".jpeg" or ".tiff"
}

CodecParams saveCodecParams()
{
    CodecParams params;
    params.jpegQuality = 90;
    params.jpegOptimizeHuffman = true;
    params.tiffLzwPredictor = true;
    params.jp2Rate = CodecParams::jp2RateFor(90);
    return params;
}

// ---------------------------------------------------------------- rows

int nextRow(int row, int count)
{
    if (count <= 0)
        return -1;
    // An out-of-range row also restarts at the first: with count 3, rows 2, -1 and 7 all give 0.
    return row + 1 >= count || row < 0 ? 0 : row + 1;
}

int priorRow(int row, int count)
{
    if (count <= 0)
        return -1;
    // With count 3, rows 0, -1 and 5 give 2, the last; row 2 gives 1.
    return row <= 0 || row >= count ? count - 1 : row - 1;
}

int rowAfterRemoval(int removedRow, int countAfter)
{
    if (countAfter <= 0)
        return -1;
    // With 3 rows left, removing row 1 stays on 1 (the old row 2 moved up), and removing row 3,
    // the old last, goes to 0.
    return removedRow >= 0 && removedRow < countAfter ? removedRow : 0;
}

// 300 points are left for the other panels; a narrower window gives 0, never a negative width.
int captionPanelWidth(int clientWidth) { return std::max(0, clientWidth - 300); }

// ---------------------------------------------------------------- transitions

int effectFor(int configured, const std::function<int(int)> &random)
{
    // Only 26 and up draw at random; 25 itself, like negatives, falls through to 0. The clamp
    // keeps a random function that strays outside 0..24 from giving an unknown effect.
    if (configured > kRandomEffectAbove)
        return std::clamp(random(kLastEffect + 1), 0, kLastEffect);
    if (configured >= 0 && configured <= kLastEffect)
        return configured;
    return 0;
}

QString effectName(int effect)
{
    static const std::array<const char *, kLastEffect + 1> names{
        "none",          "cross fade",      "wipe right",        "wipe left",          "wipe down",
        "wipe up",       "slide in right",  "slide in left",     "slide in down",      "slide in up",
        "push left",     "push right",      "push up",           "push down",          "box out",
        "box in",        "blinds across",   "blinds down",       "split open across",  "split open down",
        "split close across", "split close down", "diagonal wipe", "dissolve in blocks", "fade through"};
    // Numbers outside 0..24 give a null string instead of reading past the table.
    return effect >= 0 && effect <= kLastEffect ? QString::fromLatin1(names[size_t(effect)]) : QString();
}

namespace {

// Rounds to the nearest point: part(800, 0.25) is 200 and part(7, 0.5) is 4.
int part(int length, double t) { return int(std::lround(length * t)); }

QRect centred(QSize size, int width, int height)
{
    // An odd difference rounds toward the top left: a 5 by 5 rect in a 10 by 10 area starts at (2,
    // 2).
    return QRect((size.width() - width) / 2, (size.height() - height) / 2, width, height);
}

// The order in which the cells of the block dissolve appear: a fixed scramble of the cell's place.
double cellThreshold(int column, int row)
{
    quint32 h = quint32(column) * 73856093u ^ quint32(row) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // The result lies in 0.000..0.999 and depends only on column and row, so a cell appears at the
    // same progress in every frame and every run.
    return double(h % 1000) / 1000.0;
}

} // namespace

TransitionFrame transitionFrame(int effect, double t, QSize size)
{
    const int w = size.width(), h = size.height();
    const QRect all(0, 0, w, h);
    TransitionFrame f;
    f.toClip = all;
    // At t 1 or beyond, and for effect 0 or an unknown number, the default frame is returned: old
    // picture unmoved, new one at full opacity over the whole rectangle, covering it.
    if (t >= 1.0 || effect <= 0 || effect > kLastEffect)
        return f;
    // A negative t is treated as 0.
    t = std::max(0.0, t);
    const double rest = 1.0 - t;
    switch (effect) {
    case 1: f.toOpacity = t; break;
    // Wipes grow the clip from one edge: effect 2 at t 0.25 on an 800-wide view shows the new
    // picture's left 200 points.
    case 2: f.toClip = QRect(0, 0, part(w, t), h); break;
    case 3: f.toClip = QRect(w - part(w, t), 0, part(w, t), h); break;
    case 4: f.toClip = QRect(0, 0, w, part(h, t)); break;
    case 5: f.toClip = QRect(0, h - part(h, t), w, part(h, t)); break;
    // Slides keep the old picture still and move the new one in: at t 0 it is a whole width or
    // height away, at t 0.5 half of that.
    case 6: f.toOffset = QPoint(-part(w, rest), 0); break;
    case 7: f.toOffset = QPoint(part(w, rest), 0); break;
    case 8: f.toOffset = QPoint(0, -part(h, rest)); break;
    case 9: f.toOffset = QPoint(0, part(h, rest)); break;
    // Pushes move both pictures together, the old one out by t and the new one in from the
    // opposite side by the rest.
    case 10: f.fromOffset = QPoint(-part(w, t), 0); f.toOffset = QPoint(part(w, rest), 0); break;
    case 11: f.fromOffset = QPoint(part(w, t), 0); f.toOffset = QPoint(-part(w, rest), 0); break;
    case 12: f.fromOffset = QPoint(0, -part(h, t)); f.toOffset = QPoint(0, part(h, rest)); break;
    case 13: f.fromOffset = QPoint(0, part(h, t)); f.toOffset = QPoint(0, -part(h, rest)); break;
    case 14: f.toClip = centred(size, part(w, t), part(h, t)); break;
    // The new picture shows everywhere but a centred hole that shrinks from the whole size to
    // nothing.
    case 15: f.toClip = QRegion(all).subtracted(centred(size, part(w, rest), part(h, rest))); break;
    case 16:
    case 17: {
        constexpr int bands = 8;
        QRegion clip;
        if (effect == 16) {
            // The band is the height over 8, rounded up, so the bands cover every row: h 100 gives
            // bands of 13, the last only 9 high, each shown for t of its height.
            const int band = (h + bands - 1) / bands;
            for (int y = 0; y < h; y += band)
                clip += QRect(0, y, w, part(std::min(band, h - y), t));
        } else {
            const int band = (w + bands - 1) / bands;
            for (int x = 0; x < w; x += band)
                clip += QRect(x, 0, part(std::min(band, w - x), t), h);
        }
        f.toClip = clip;
        break;
    }
    case 18: f.toClip = centred(size, w, part(h, t)); break;
    case 19: f.toClip = centred(size, part(w, t), h); break;
    case 20: {
        // On an odd side halves round short, so one extra point after t 0.5 lets the two bands
        // reach the middle row before t 1: h 101 at t 0.99 gives edges of 50 + 1 = 51.
        const int edge = part(h / 2.0, t) + (h % 2 && t > 0.5 ? 1 : 0);
        f.toClip = QRegion(0, 0, w, edge) + QRegion(0, h - edge, w, edge);
        break;
    }
    case 21: {
        const int edge = part(w / 2.0, t) + (w % 2 && t > 0.5 ? 1 : 0);
        f.toClip = QRegion(0, 0, edge, h) + QRegion(w - edge, 0, edge, h);
        break;
    }
    case 22: {
        // The triangle's legs grow to w + h, so its long side sweeps from the top left corner past
        // the bottom right: 800 by 600 at t 0.5 gives legs of 700.
        const int d = part(w + h, t);
        f.toClip = QRegion(QPolygon({QPoint(0, 0), QPoint(d, 0), QPoint(0, d)})).intersected(all);
        break;
    }
    case 23: {
        constexpr int cell = 16;
        QRegion clip;
        // Cells of 16 points are cut to the rectangle at the right and bottom edges; a cell shows
        // once t passes its threshold.
        for (int y = 0; y < h; y += cell)
            for (int x = 0; x < w; x += cell)
                if (cellThreshold(x / cell, y / cell) < t)
                    clip += QRect(x, y, cell, cell).intersected(all);
        f.toClip = clip;
        break;
    }
    case 24:
        // The old picture fades out over the first half while the new stays hidden, then the new
        // fades in: t 0.25 gives old opacity 0.5, t 0.75 new opacity 0.5.
        if (t < 0.5) {
            f.fromOpacity = 1.0 - 2.0 * t;
            f.toOpacity = 0.0;
        } else {
            f.fromOpacity = 0.0;
            f.toOpacity = 2.0 * t - 1.0;
        }
        break;
    }
    return f;
}

// ---------------------------------------------------------------- decoding

QImage decodeForViewing(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    return images::decodeUpright(bytes);
}

QImage decodePreviewForViewing(QByteArrayView bytes, QSize room, QSize *fullSize)
{
    // Only JPEG streams and a non-empty room are handled; anything else returns a null image and
    // leaves fullSize alone.
    if (room.isEmpty() || images::detectFormat(bytes) != images::ImageFileFormat::Jpeg)
        return {};
    const int orientation = images::jpegOrientation(bytes);
    // EXIF orientations 5 to 8 turn the picture a quarter, so the stored width and height swap in
    // the upright size.
    const bool turned = orientation >= 5;
    const images::JpegHeader header = images::readJpegHeader(bytes);
    const QSize full = turned ? QSize(header.height, header.width) : QSize(header.width, header.height);
    // Only a picture at least twice the room on a side gains from a smaller scale.
    if (full.width() < 2 * room.width() && full.height() < 2 * room.height())
        return {};
    // The room the shrunk picture takes, in the stored picture's own orientation.
    const double shrink = std::min(double(room.width()) / full.width(), double(room.height()) / full.height());
    // A 4000 by 3000 picture in an 800 by 600 room shrinks by 0.2 to 800 by 600; a turned
    // picture's size is transposed back to the stored orientation before decoding.
    QSize need(int(std::ceil(full.width() * shrink)), int(std::ceil(full.height() * shrink)));
    if (turned)
        need.transpose();
    const QImage preview = images::decodeJpeg(bytes, need);
    // A decode no narrower than the stored picture saves nothing, so no preview is given.
    if (preview.width() >= header.width)
        return {};
    if (fullSize)
        *fullSize = full;
    return images::applyOrientation(preview, orientation);
}

} // namespace viewer
