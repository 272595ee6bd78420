#include "intake/Scanning.h"

#include "images/ImageStore.h"
#include "intake/Import.h"
#include "intake/Sane.h"
#include "intake/ScanCleanup.h"
#include "images/Thumbnail.h"
#include "store/DBMod.h"

bool ScanToNewDocument(TDBMod &db, sane::Device &device, const ScanRequest &request,
                       const std::function<bool(sane::Device &)> &showDriverDialog,
                       const std::function<bool(double)> &progress)
{
    device.setColourMode();
    device.setResolution(request.dpi);
    if (request.driverDialog) {
        // The device's own settings decide the area then.
        if (showDriverDialog && !showDriverDialog(device))
            return false;
    } else if (request.useArea) {
        device.setArea(scanning::areaInMillimetres(request.area, request.previewDpi, request.previewOrigin));
    } else {
        device.setArea(device.fullArea());
    }

    QImage image = device.acquire(progress);
    if (image.isNull())
        return false;
    image = scanning::rotatePicture(image, request.rotation);
    if (request.cleanup)
        image = images::cleanScan(image);
    const images::ImagePair pair =
        images::makeImagePair(image, db.ImageFormat, db.codec, images::kThumbWidthFromScanner);
    image = {};

    store::Dataset &docs = db.myDocs;
    if (!docs.isOpen())
        docs.open();
    db.NewDocument(true, false);
    try {
        docs.setValue(QStringLiteral("caption"), QString());
        docs.setValue(QStringLiteral("doctype"), 6);
        // Marked unfinished until its image is stored: a kill in between leaves a row that the
        // next start or import settles (see FinishImports), never a document without its image.
        docs.setValue(QStringLiteral("file"), images::kFileInFlight);
        docs.setValue(QStringLiteral("side"), 1);
        docs.setValue(QStringLiteral("media_type"), 1);
        docs.setValue(QStringLiteral("date_func"), QStringLiteral("N"));
        docs.post();
    } catch (...) {
        if (docs.state() == store::DatasetState::Insert)
            docs.cancel();
        throw;
    }
    try {
        StoreImagePair(db, pair);
        docs.edit();
        docs.setValue(QStringLiteral("file"), 1);
        docs.post();
    } catch (...) {
        // A document without the image it was made for is not kept.
        docs.remove();
        throw;
    }
    return true;
}
