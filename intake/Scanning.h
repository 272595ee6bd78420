#pragma once

#include "intake/ScanRules.h"

#include <QString>

#include <functional>

class TDBMod;
namespace sane {
class Device;
}

// What the scanning dialog hands over when it closed with OK.
struct ScanRequest
{
    bool driverDialog = false; // the device's own settings are shown before the scan
    int dpi = 300;
    int rotation = 0;          // degrees, positive counter-clockwise
    bool useArea = false;
    scanning::ScanArea area;   // preview pixels in the scanner's orientation
    double previewDpi = scanning::kPreviewDpi;
    QPointF previewOrigin;     // millimetres: where the preview's top-left lay on the glass
    bool cleanup = false;      // specks and raster taken out, edges sharpened (images::cleanScan)
};

// Scans one page and makes it a new document of the current document's file unit with the next
// sheet (an empty list gives empty shelf-mark texts and sheet 1): caption empty, type 6, date not
// established. The image is encoded in the storage format with a 280-pixel thumbnail before the
// document is written; a scan that delivers no image (cancelled by the user or the device)
// creates nothing and returns false; a document whose image cannot be stored is removed again.
// `showDriverDialog` shows the device's own settings when the request asks for them and returns
// false when the user cancelled there. `progress` (share 0..1) may return false to stop the scan.
bool ScanToNewDocument(TDBMod &db, sane::Device &device, const ScanRequest &request,
                       const std::function<bool(sane::Device &)> &showDriverDialog = {},
                       const std::function<bool(double)> &progress = {});
