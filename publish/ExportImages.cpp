/*
 * Exports each document's stored image as a TIFF file. The id and caption of every row are copied
 * out of the dataset first. Then, for each row, the image is fetched by document id, decoded and
 * written, with the counts kept in an ExportResult. A stop request is checked before each document
 * and returns the counts so far; any other error leaves by exception.
 */
#include "publish/ExportImages.h"

#include "images/ImageCodec.h"
#include "publish/Selection.h"
#include "store/DBMod.h"
#include "store/Error.h"
#include "store/JobControl.h"

#include <QDir>

#include <utility>
#include <vector>

ExportResult ExportImageFiles(TDBMod &db, const store::Dataset &documents, const QString &folder,
                              const std::function<void(int done, int total)> &progress, store::JobControl *job)
{
    if (!documents.isOpen())
        throw Error(QStringLiteral("Нет документов для выгрузки"));
    // The rows are read before any image, so nothing the walk does can change the list under it.
    std::vector<std::pair<qint64, QString>> rows;
    const int id = documents.fieldIndex(QStringLiteral("id"));
    const int caption = documents.fieldIndex(QStringLiteral("caption"));
    rows.reserve(size_t(documents.recordCount()));
    for (int r = 0; r < documents.recordCount(); ++r)
        rows.emplace_back(documents.valueAt(r, id).toLongLong(), documents.valueAt(r, caption).toString());

    // A copy, so forcing the LZW predictor leaves db.codec unchanged for the rest of the program.
    CodecParams params = db.codec;
    params.tiffLzwPredictor = true; // exported files are always LZW, whatever the run's settings
    const QDir dir(folder);
    ExportResult result;
    result.total = int(rows.size());
    if (job)
        job->setTotal(result.total);
    int done = 0;
    for (const auto &[docId, text] : rows) {
        // Checked before each document's query, so a stop never cuts a file in half; the result
        // returned then counts only the documents already handled.
        try {
            store::advance(job, done);
        } catch (const store::JobStopped &) {
            result.stopped = true;
            return result;
        }
        store::Result image = db.MyServer.query(
            QStringLiteral("SELECT image FROM photos WHERE doc_id = %1").arg(docId));
        // No photo row, a null column and an empty blob all end up here as empty bytes and count
        // as skipped.
        const QByteArray bytes = image.next() && !image.isNull(0) ? image.bytes(0) : QByteArray();
        if (bytes.isEmpty()) {
            ++result.skipped;
        } else {
            images::writeImageFile(images::decodeImage(bytes), dir.filePath(selection::exportFileName(docId, text)),
                                   params);
            ++result.written;
        }
        // Called for skipped documents too, so on a walk that runs to the end done reaches
        // rows.size().
        if (progress)
            progress(++done, int(rows.size()));
    }
    return result;
}
