#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

class TDBMod;

namespace store {
class Dataset;
class JobControl;
}

// The exhibition: a static HTML site of the documents of a dataset, written from the template
// set templates/gallery (index.html, single.html, css/, js/) into a folder.

// The layout of one exhibition, with the bounds the generator accepts.
struct ExhibitionParams
{
    QString title = QStringLiteral("Новая выставка");
    QString folder;
    int imageWidth = 650;
    int imageHeight = 600;
    int thumbWidth = 200;
    int thumbHeight = 180;
    int rowsPerPage = 5;
    int perRow = 4;
    bool single = true; // one page per document

    static constexpr int kMaxSide = 10000;
    static constexpr int kMaxPerRow = 8;
    static constexpr int kMaxRowsPerPage = 255;
};

// What a run of GenerateExhibition made, for the closing message.
struct ExhibitionReport
{
    int documents = 0; // documents shown (with an image)
    int pages = 0;
    QStringList withoutImage; // shelf marks and captions of the documents left out for having no image
};

// Writes the exhibition of every row of docs (in its order) into params.folder: css/ and js/
// copied from the templates, images/ID.jpg and images/tn/ID.jpg, the list pages (index.html for
// one page, index1.html ... otherwise) and, with params.single, ID.html for each document with an
// image. Raises an Error with the user's message when templates or folders are missing, when the
// folder already holds an exhibition (its images/ folder exists; nothing is written then) or when
// an image cannot be decoded or a file written; an image that is damaged or empty is named by
// its document's shelf mark. Returns true; report, when given, receives what was made. The
// dataset's current row does not move. job, when given, counts the documents done and may stop
// the run. A run that fails or is stopped removes what it made: the folder, when it made it, else
// its images/, pages and template folders.
bool GenerateExhibition(TDBMod &db, const store::Dataset &docs, const ExhibitionParams &params,
                        ExhibitionReport *report = nullptr, store::JobControl *job = nullptr);

// Copies the folder source with its content into target (target/<source's name>), replacing
// files of the same names. Raises an Error naming the file that could not be copied.
void CopyFolder(const QString &source, const QString &target);

namespace publish {

// The folder an exhibition is written to, from the text typed for it: a relative path (and "~")
// is taken from the user's home folder, never from the program's working folder.
QString resolveExhibitionFolder(const QString &typed);

// ---- paging and pieces of the list pages

// P = N div C, plus one when N mod C is not 0.
int pageCount(int documents, int cellsPerPage);
// "index.html" with one page, "index<s>.html" otherwise.
QString pageFileName(int page, int pages);
QString pagesParagraph(int page, int pages);
QString nextPageLink(int page, int pages);
QString prevPageLink(int page);
// A document's cell; with document pages its caption links to ID.html. Thumbnails load lazily,
// so a long page opens at once on a phone.
QString galleryCell(qint64 id, const QString &caption, bool withPage);
// Closes a row whose documents ran out at position j (1-based) of perRow.
QString galleryFiller(int position, int perRow);
// The list page: index.html's placeholders filled.
QString listPage(const QString &templ, const QString &title, const QString &table, int page, int pages);

// The values a document page shows.
struct DocumentFields
{
    qint64 id = 0;
    QString caption, customDate, annotation, author, location, fnum, onum, dnum;
    QVariant list; // the sheet; null when not given
};
// The document page: single.html's placeholders filled; page is the list page holding its cell.
QString documentPage(const QString &templ, const DocumentFields &doc, int page, int pages);

// ---- image boxes

// The size an image of the given size gets in a box: the side the box's proportion decides
// is the box's, the other follows the image's proportion (rounded down, at least 1). Images are
// enlarged as well as reduced.
QSize fitToBox(QSize image, QSize box);
// The same rule when the decision is taken on the original's proportion but the other side
// follows the picture actually being scaled (a scaled copy of the original).
QSize fitToBox(QSize picture, QSize box, QSize original);

// The full image and its thumbnail of one stored image, scaled into the two boxes: the full size
// with the Hermite filter, the thumbnail from it with the bicubic filter.
struct ExhibitionImages
{
    QImage image;
    QImage thumb;
};
ExhibitionImages scaleForExhibition(const QByteArray &stored, QSize imageBox, QSize thumbBox);

// A stored image decoded upright for an image box. A JPEG is decoded at the smallest DCT scale
// that still leaves the size it will get in the box; originalSize receives the size of the whole
// picture.
QImage decodeStoredImage(const QByteArray &stored, QSize box, QSize *originalSize);

} // namespace publish
