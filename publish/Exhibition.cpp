#include "publish/Exhibition.h"

#include "images/ImageCodec.h"
#include "images/Orientation.h"
#include "images/Resample.h"
#include "publish/Reports.h"
#include "store/DBMod.h"
#include "store/Dataset.h"
#include "store/Error.h"
#include "store/FileErrors.h"
#include "store/JobControl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <limits>
#include <optional>

namespace publish {
namespace {

QString num(qint64 n) { return QString::number(n); }

QString pageLink(int page, const QString &text)
{
    return QStringLiteral("<a href=\"index") + num(page) + QStringLiteral(".html\">") + text + QStringLiteral("</a>");
}

// Makes the folder; one that cannot be made is an error saying why.
void makeFolder(const QString &path)
{
    errno = 0;
    if (!QDir().mkdir(path))
        throw Error(store::lastFileError(path, store::FileAccess::CreateFolder));
}

// The side that follows the proportion of a picture w x h when the other becomes `side`.
int follow(qint64 side, qint64 w, qint64 h)
{
    return int(std::clamp<qint64>(side * w / h, 1, std::numeric_limits<int>::max()));
}

void checkBounds(const ExhibitionParams &p)
{
    const auto inRange = [](int v, int hi) { return v >= 1 && v <= hi; };
    if (!inRange(p.imageWidth, p.kMaxSide) || !inRange(p.imageHeight, p.kMaxSide)
        || !inRange(p.thumbWidth, p.kMaxSide) || !inRange(p.thumbHeight, p.kMaxSide))
        throw Error(QStringLiteral("Размеры фотографий и миниатюр должны быть от 1 до %1 точек").arg(p.kMaxSide));
    if (!inRange(p.perRow, p.kMaxPerRow))
        throw Error(QStringLiteral("Количество фотографий в ряд должно быть от 1 до %1").arg(p.kMaxPerRow));
    if (!inRange(p.rowsPerPage, p.kMaxRowsPerPage))
        throw Error(QStringLiteral("Количество рядов на страницу должно быть от 1 до %1").arg(p.kMaxRowsPerPage));
}

QString withoutTrailingSlash(QString folder)
{
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

// Reads one of the two page templates; a missing one is the user's error naming it.
QString pageTemplate(const QString &path)
{
    const std::optional<QString> text = readTemplate(path);
    if (!text)
        throw Error(QStringLiteral("Не найдены файлы шаблона: ") + path);
    return *text;
}

// The stored image of a document; nullopt when it has no image row, empty bytes when the row
// holds none.
std::optional<QByteArray> storedImage(TDBMod &db, qint64 id)
{
    store::Result r = db.MyServer.query(QStringLiteral("SELECT image FROM photos WHERE doc_id = ") + num(id));
    if (!r.next())
        return std::nullopt;
    return r.isNull(0) ? QByteArray() : r.bytes(0);
}

// How a document is named in the messages: its shelf mark and caption.
QString documentName(const DocumentFields &doc)
{
    return shelfMarkText(doc.fnum, doc.onum, doc.dnum, doc.list) + QStringLiteral(" «") + doc.caption
           + QStringLiteral("»");
}

QString damagedImageMessage(const QString &document, const QString &why)
{
    return QStringLiteral("Изображение документа %1 повреждено: %2\nИсправьте или замените изображение в карточке "
                          "документа либо уберите документ из подборки.")
        .arg(document, why);
}

struct Columns
{
    int id, caption, customDate, annotation, author, location, fnum, onum, dnum, list;
    explicit Columns(const store::Dataset &d)
        : id(d.fieldIndex(QStringLiteral("id"))), caption(d.fieldIndex(QStringLiteral("caption"))),
          customDate(d.columnIndex(QStringLiteral("custom_date"))), annotation(d.columnIndex(QStringLiteral("annotation"))),
          author(d.columnIndex(QStringLiteral("author"))), location(d.columnIndex(QStringLiteral("location"))),
          fnum(d.columnIndex(QStringLiteral("fnum"))), onum(d.columnIndex(QStringLiteral("onum"))),
          dnum(d.columnIndex(QStringLiteral("dnum"))), list(d.columnIndex(QStringLiteral("list")))
    {
    }
    DocumentFields at(const store::Dataset &d, int row) const
    {
        const auto text = [&](int c) { return c < 0 ? QString() : d.valueAt(row, c).toString(); };
        DocumentFields f;
        f.id = d.valueAt(row, id).toLongLong();
        f.caption = text(caption);
        f.customDate = text(customDate);
        f.annotation = text(annotation);
        f.author = text(author);
        f.location = text(location);
        f.fnum = text(fnum);
        f.onum = text(onum);
        f.dnum = text(dnum);
        if (list >= 0)
            f.list = d.valueAt(row, list);
        return f;
    }
};

// Scales and writes the images of the exhibition on worker threads while the calling thread
// reads the catalogue and writes the pages. At most two jobs per thread wait or run at a time,
// so memory stays bounded by a few decoded pictures whatever the number of documents. The first
// error stops further work and is raised to the caller once every running job has ended.
class ImageWriters
{
public:
    ImageWriters(QSize imageBox, QSize thumbBox, const CodecParams &codec)
        : m_imageBox(imageBox), m_thumbBox(thumbBox), m_codec(codec),
          m_slots(2 * std::max(1, QThread::idealThreadCount()))
    {
        m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    }
    ~ImageWriters() { m_pool.waitForDone(); }
    ImageWriters(const ImageWriters &) = delete;
    ImageWriters &operator=(const ImageWriters &) = delete;

    // document: how the picture's document is named should its image prove damaged.
    void write(QByteArray stored, const QString &imagePath, const QString &thumbPath, const QString &document)
    {
        raiseFailure();
        m_slots.acquire();
        m_pool.start([this, stored = std::move(stored), imagePath, thumbPath, document] {
            try {
                if (!failed()) {
                    ExhibitionImages scaled;
                    try {
                        scaled = scaleForExhibition(stored, m_imageBox, m_thumbBox);
                    } catch (const Error &e) {
                        throw Error(damagedImageMessage(document, e.message()));
                    } catch (const std::exception &e) {
                        throw Error(damagedImageMessage(document, QString::fromLocal8Bit(e.what())));
                    }
                    images::writeImageFile(scaled.image, imagePath, m_codec);
                    images::writeImageFile(scaled.thumb, thumbPath, m_codec);
                }
            } catch (...) {
                const QMutexLocker lock(&m_mutex);
                if (!m_failure)
                    m_failure = std::current_exception();
            }
            m_slots.release();
        });
    }
    // Waits for every job; raises the first error.
    void finish()
    {
        m_pool.waitForDone();
        raiseFailure();
    }

private:
    bool failed()
    {
        const QMutexLocker lock(&m_mutex);
        return bool(m_failure);
    }
    void raiseFailure()
    {
        if (failed()) {
            m_pool.waitForDone();
            std::rethrow_exception(m_failure);
        }
    }

    const QSize m_imageBox, m_thumbBox;
    const CodecParams m_codec;
    QSemaphore m_slots;
    QMutex m_mutex;
    std::exception_ptr m_failure;
    QThreadPool m_pool; // last: destroyed first, waiting for the jobs that use the members above
};

// What one run adds to the exhibition's folder, taken away again unless the run ends well: a
// stopped or failed run leaves the folder as it found it, but for the files of the template's
// css/ and js/ that it replaced with the same files.
class FolderTrail
{
public:
    FolderTrail() = default;
    ~FolderTrail()
    {
        if (m_kept)
            return;
        for (const QString &file : m_files)
            QFile::remove(file);
        for (auto it = m_folders.crbegin(); it != m_folders.crend(); ++it)
            QDir(*it).removeRecursively();
    }
    FolderTrail(const FolderTrail &) = delete;
    FolderTrail &operator=(const FolderTrail &) = delete;

    // Makes the folder, to be removed with all it holds.
    void makeFolder(const QString &path)
    {
        publish::makeFolder(path);
        m_folders << path;
    }
    // Copies a template folder into folder, removed again when it was not there before.
    void copyFolder(const QString &source, const QString &folder)
    {
        const QString to = folder + QLatin1Char('/') + QDir(source).dirName();
        if (!QFileInfo::exists(to))
            m_folders << to;
        CopyFolder(source, folder);
    }
    void writeText(const QString &path, const QString &text)
    {
        m_files << path;
        writeTextFile(path, text);
    }
    void keep() { m_kept = true; }

private:
    QStringList m_folders;
    QStringList m_files;
    bool m_kept = false;
};

} // namespace

int pageCount(int documents, int cellsPerPage)
{
    return documents / cellsPerPage + (documents % cellsPerPage != 0 ? 1 : 0);
}

QString pageFileName(int page, int pages)
{
    return pages == 1 ? QStringLiteral("index.html") : QStringLiteral("index") + num(page) + QStringLiteral(".html");
}

QString pagesParagraph(int page, int pages)
{
    QString p = QStringLiteral("<p>");
    for (int n = 1; n <= pages; ++n) {
        if (n == page)
            p += QStringLiteral(" <span class=\"current\">") + num(n) + QStringLiteral("</span> ");
        else
            p += QLatin1Char(' ') + pageLink(n, num(n)) + QLatin1Char(' ');
    }
    return p + QStringLiteral("</p>");
}

QString nextPageLink(int page, int pages)
{
    return page < pages ? pageLink(page + 1, QStringLiteral("Следующая страница")) : QString();
}

QString prevPageLink(int page)
{
    return page > 1 ? pageLink(page - 1, QStringLiteral("Предыдущая страница")) : QString();
}

QString galleryCell(qint64 id, const QString &caption, bool withPage)
{
    const QString image = num(id) + QStringLiteral(".jpg");
    const QString text = htmlEscape(caption);
    QString cell = QStringLiteral("<td><a class=\"fb\" rel=\"1\" href=\"images/") + image + QStringLiteral("\" title=\"")
                   + text + QStringLiteral("\"><img src=\"images/tn/") + image
                   + QStringLiteral("\" alt=\"\" loading=\"lazy\" /></a><br />");
    if (withPage)
        cell += QStringLiteral("<a href=\"") + num(id) + QStringLiteral(".html\">") + text + QStringLiteral("</a>");
    else
        cell += text;
    return cell + QStringLiteral("</td>");
}

QString galleryFiller(int position, int perRow)
{
    if (position < perRow)
        return QStringLiteral("<td colspan=\"") + num(perRow - position + 1) + QStringLiteral("\">&nbsp;</td>");
    return QStringLiteral("<td>&nbsp;</td>");
}

QString listPage(const QString &templ, const QString &title, const QString &table, int page, int pages)
{
    const bool paged = pages > 1;
    return fillTemplate(templ, {{QStringLiteral("{title}"), htmlEscape(title), true},
                                {QStringLiteral("{gallery-content}"), table, false},
                                {QStringLiteral("{pages}"), paged ? pagesParagraph(page, pages) : QString(), false},
                                {QStringLiteral("{next-page}"), paged ? nextPageLink(page, pages) : QString(), false},
                                {QStringLiteral("{prev-page}"), paged ? prevPageLink(page) : QString(), false}});
}

QString documentPage(const QString &templ, const DocumentFields &doc, int page, int pages)
{
    const auto orElse = [](const QString &value, const QString &none) { return htmlEscape(value.isEmpty() ? none : value); };
    const QString image = num(doc.id) + QStringLiteral(".jpg");
    const QString index = pages == 1 ? QStringLiteral("index.html") : QStringLiteral("index") + num(page) + QStringLiteral(".html");
    return fillTemplate(
        templ,
        {{QStringLiteral("{title}"), htmlEscape(doc.caption)},
         {QStringLiteral("{date}"), orElse(doc.customDate, QStringLiteral("Не указана"))},
         {QStringLiteral("{annotation}"), orElse(doc.annotation, QStringLiteral("Не указана"))},
         {QStringLiteral("{author}"), orElse(doc.author, QStringLiteral("Не указан"))},
         {QStringLiteral("{location}"), orElse(doc.location, QStringLiteral("Не указано"))},
         {QStringLiteral("{image}"), QStringLiteral("<a href=\"images/") + image + QStringLiteral("\"><img src=\"images/tn/")
                                         + image + QStringLiteral("\" alt=\"\" /></a>")},
         {QStringLiteral("{full-image}"), QStringLiteral("<img src=\"images/") + image + QStringLiteral("\" alt=\"\" />")},
         {QStringLiteral("{index}"), QStringLiteral("<a href=\"") + index + QStringLiteral("\">Вернуться к списку</a>")},
         {QStringLiteral("{fond}"), htmlEscape(doc.fnum)},
         {QStringLiteral("{opis}"), htmlEscape(doc.onum)},
         {QStringLiteral("{delo}"), htmlEscape(doc.dnum)}});
}

QSize fitToBox(QSize image, QSize box)
{
    return fitToBox(image, box, image);
}

QSize fitToBox(QSize picture, QSize box, QSize original)
{
    const qint64 w = std::max(1, picture.width()), h = std::max(1, picture.height());
    const qint64 ow = std::max(1, original.width()), oh = std::max(1, original.height());
    // box width >= box height * (ow / oh), compared without rounding.
    if (qint64(box.width()) * oh >= qint64(box.height()) * ow)
        return {follow(box.height(), w, h), std::max(1, box.height())};
    return {std::max(1, box.width()), follow(box.width(), h, w)};
}

QImage decodeStoredImage(const QByteArray &stored, QSize box, QSize *originalSize)
{
    // The one place the exhibition decodes a stored picture; it comes out upright. A JPEG kept
    // byte for byte may carry its turn in the EXIF tag: the box rule applies to the turned size.
    if (images::detectFormat(stored) == images::ImageFileFormat::Jpeg) {
        const images::JpegHeader header = images::readJpegHeader(stored);
        const int orientation = images::jpegOrientation(stored);
        const QSize original = images::orientedSize(QSize(header.width, header.height), orientation);
        *originalSize = original;
        const QSize atLeast = images::orientedSize(fitToBox(original, box), orientation);
        return images::applyOrientation(images::decodeJpeg(stored, atLeast), orientation);
    }
    QImage image = images::decodeUpright(stored);
    *originalSize = image.size();
    return image;
}

ExhibitionImages scaleForExhibition(const QByteArray &stored, QSize imageBox, QSize thumbBox)
{
    QSize original;
    const QImage decoded = decodeStoredImage(stored, imageBox, &original);
    const QSize full = fitToBox(original, imageBox);
    ExhibitionImages out;
    out.image = images::resample(decoded, full.width(), full.height(), images::ResampleFilter::Hermite);
    const QSize tn = fitToBox(full, thumbBox, original);
    out.thumb = images::resample(out.image, tn.width(), tn.height(), images::ResampleFilter::Bicubic);
    return out;
}

} // namespace publish

void CopyFolder(const QString &source, const QString &target)
{
    const QDir src(source);
    if (!src.exists())
        throw Error(QStringLiteral("Не найдена папка %1").arg(source));
    const QString to = target + QLatin1Char('/') + src.dirName();
    if (!QFileInfo(to).isDir())
        publish::makeFolder(to);
    for (const QFileInfo &entry : src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (entry.isDir()) {
            CopyFolder(entry.filePath(), to);
            continue;
        }
        // Written over a file already there, whole or not at all.
        store::writeWholeFile(to + QLatin1Char('/') + entry.fileName(), store::readWholeFile(entry.filePath()));
    }
}

namespace publish {

QString resolveExhibitionFolder(const QString &typed)
{
    QString path = QDir::fromNativeSeparators(typed.trimmed());
    if (path == QLatin1String("~"))
        path = QDir::homePath();
    else if (path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    if (path.isEmpty())
        return {};
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::home().filePath(path));
}

} // namespace publish

bool GenerateExhibition(TDBMod &db, const store::Dataset &docs, const ExhibitionParams &params,
                        ExhibitionReport *report, store::JobControl *job)
{
    using namespace publish;
    checkBounds(params);
    const QString templates = db.templatesDir() + QStringLiteral("gallery/");
    const QString singleTemplate = pageTemplate(templates + QStringLiteral("single.html"));
    const QString indexTemplate = pageTemplate(templates + QStringLiteral("index.html"));
    if (!docs.isOpen())
        throw Error(QStringLiteral("%1: набор данных закрыт").arg(docs.name()));
    const Columns columns(docs);

    const QString folder = withoutTrailingSlash(params.folder);
    if (folder.isEmpty())
        throw Error(QStringLiteral("Не указана папка для выставки"));
    FolderTrail trail; // before the image writers: they end before it cleans up
    if (!QFileInfo(folder).isDir())
        trail.makeFolder(folder);
    const QString imagesDir = folder + QStringLiteral("/images");
    const QString thumbsDir = imagesDir + QStringLiteral("/tn");
    // A folder that already holds an exhibition is refused before anything in it is replaced:
    // images of documents gone from the selection would stay behind among the new ones.
    if (QFileInfo::exists(imagesDir))
        throw Error(QStringLiteral("Не удается создать папку ") + imagesDir
                    + QStringLiteral("\nВ этой папке уже есть выставка: выберите другую папку."));
    for (const char *sub : {"css", "js"})
        if (QFileInfo(templates + QLatin1String(sub)).isDir())
            trail.copyFolder(templates + QLatin1String(sub), folder);
    trail.makeFolder(imagesDir);
    makeFolder(thumbsDir);

    const QSize imageBox(params.imageWidth, params.imageHeight);
    const QSize thumbBox(params.thumbWidth, params.thumbHeight);
    const int n = docs.recordCount();
    const int pages = pageCount(n, params.perRow * params.rowsPerPage);
    if (job)
        job->setTotal(n);
    ImageWriters writers(imageBox, thumbBox, db.codec);
    ExhibitionReport made;
    made.pages = pages;
    int row = 0;
    for (int page = 1; page <= pages; ++page) {
        QString table = QStringLiteral("<table id=\"ex-gallery\">\r\n");
        for (int r = 0; r < params.rowsPerPage && row < n; ++r) {
            table += QStringLiteral("\r\n<tr>\r\n");
            for (int j = 1; j <= params.perRow; ++j) {
                if (row >= n) {
                    table += galleryFiller(j, params.perRow);
                    break;
                }
                store::advance(job, row);
                const DocumentFields doc = columns.at(docs, row++);
                const std::optional<QByteArray> stored = storedImage(db, doc.id);
                // A document without an image takes its position but gets no cell and no files.
                if (!stored) {
                    made.withoutImage << documentName(doc);
                    continue;
                }
                if (stored->isEmpty())
                    throw Error(damagedImageMessage(documentName(doc), QStringLiteral("в каталоге оно пустое.")));
                const QString name = QString::number(doc.id) + QStringLiteral(".jpg");
                writers.write(*stored, imagesDir + QLatin1Char('/') + name, thumbsDir + QLatin1Char('/') + name,
                              documentName(doc));
                ++made.documents;
                table += galleryCell(doc.id, doc.caption, params.single);
                if (params.single)
                    trail.writeText(folder + QLatin1Char('/') + QString::number(doc.id) + QStringLiteral(".html"),
                                    documentPage(singleTemplate, doc, page, pages));
            }
            table += QStringLiteral("\r\n</tr>\r\n");
        }
        table += QStringLiteral("\r\n</table>");
        trail.writeText(folder + QLatin1Char('/') + pageFileName(page, pages),
                        listPage(indexTemplate, params.title, table, page, pages));
    }
    writers.finish();
    store::advance(job, n);
    trail.keep();
    if (report)
        *report = made;
    return true;
}
