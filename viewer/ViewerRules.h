#pragma once

#include "images/CodecParams.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QLocale>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>

#include <functional>

// The rules of the image viewer, apart from its widgets: the zoom table and its walk, the texts of
// the caption and status panels, the row walk with wrap-around, the choice of a transition effect
// and the geometry of each effect's frames.
namespace viewer {

// ---- zoom

constexpr int kZoomSteps = 9;
constexpr int kDefaultZoomStep = 5; // 100 %
// Percent of each step: 10, 25, 50, 66, 75, 100, 150, 200, 400.
int zoomPercent(int step);
bool canZoomIn(int step);
bool canZoomOut(int step);
// The step after zooming in or out; the same step at the ends of the table.
int zoomedIn(int step);
int zoomedOut(int step);

// ---- texts

QString windowCaption(const QString &caption, bool inSelection);  // "Просмотр: ..."
QString blankCaption();                                          // "Просмотр: "
QString loadingText();                                           // the loading notice
// "Масштаб: 100,0%" with the decimal separator of the locale.
QString zoomText(double percent, const QLocale &locale = QLocale());
QString captionDateText(const QString &caption, const QString &customDate);
QString shelfMarkText(const QString &fnum, const QString &onum, const QString &dnum, const QString &list);
// The save dialog's preset name: shelf mark, "_", caption and date. A "/" (the only character a
// file name cannot hold) becomes "_", and the name is cut so an extension still fits.
QString savePresetName(const QString &shelfMark, const QString &captionDate);
// The encoder settings of files saved from the viewer; the catalogue's storage settings do not
// change them.
CodecParams saveCodecParams();

// ---- rows

// The row after / before the given one among count rows, wrapping at the ends (-1 when empty).
int nextRow(int row, int count);
int priorRow(int row, int count);
// Where to stand after the row at removedRow was removed and countAfter rows remain: on the row
// that followed it (the first when it was the last); -1 when nothing remains.
int rowAfterRemoval(int removedRow, int countAfter);

// ---- status bar

constexpr int kZoomPanelWidth = 130;
constexpr int kCaptionPanelWidth = 400;
constexpr int kShelfMarkPanelWidth = 100;
// The caption panel takes what the window's client width leaves to the other two.
int captionPanelWidth(int clientWidth);

// ---- transitions

constexpr int kTransitionMs = 400;
constexpr int kLastEffect = 24;
constexpr int kRandomEffectAbove = 25;
// The effect of one shown image: the configured number when it is 0..24; a random one of 0..24
// (drawn by random(25)) when it is above 25; no effect otherwise.
int effectFor(int configured, const std::function<int(int)> &random);
// The name of an effect, for people reading a list of them.
QString effectName(int effect);

// One frame of a transition over a rectangle: the old picture drawn first, moved by fromOffset
// with fromOpacity, then the new one moved by toOffset, with toOpacity, inside toClip.
struct TransitionFrame
{
    QPoint fromOffset;
    double fromOpacity = 1.0;
    QPoint toOffset;
    double toOpacity = 1.0;
    QRegion toClip;
};
// The frame of the effect at progress t (0..1) over a rectangle of the given size. At t = 1
// every effect shows the new picture whole and in place.
TransitionFrame transitionFrame(int effect, double t, QSize size);

// ---- decoding for display

// Decodes an image stream for showing, upright by its EXIF orientation. An empty stream gives a
// null image (a document without an image shows a blank view).
QImage decodeForViewing(QByteArrayView bytes);
// A quick stand-in for a large JPEG shown shrunk into room: decoded at the smallest DCT scale that
// still fills the room, upright. Null when the stream is no JPEG or the scale would not be smaller
// than the picture; fullSize then receives the upright size of the whole picture.
QImage decodePreviewForViewing(QByteArrayView bytes, QSize room, QSize *fullSize);

} // namespace viewer
