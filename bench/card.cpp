// Moving the document card through 1,000 documents of a 100,000-document catalogue with "-=>",
// the image page showing each thumbnail, against the floor of selecting the same rows and
// thumbnails one by one through the connection.

#include "Synthetic.h"
#include "TestEnv.h"

#include "card/forms/PageControl.h"
#include "card/forms/UnitFrm.h"
#include "store/DBMod.h"

#include <QBuffer>
#include <QImage>

#include <benchmark/benchmark.h>

namespace {

// Large enough that the moves run over a small part of a big list.
constexpr int kDocuments = 100000;
// Each move is one click of the card's next button.
constexpr int kMoves = 1000;

// Built once and shared by both benchmarks.
struct Catalogue
{
    std::unique_ptr<TDBMod> db;
    QList<qlonglong> ids; // the first kMoves + 1 documents in list order
};

Catalogue &catalogue()
{
    // A static initialised from a lambda, so the catalogue is filled only on the first call.
    static Catalogue c = [] {
        Catalogue out;
        out.db = testenv::makeDataModule(QStringLiteral("bench_card"));
        synthetic::fillDocuments(out.db->MyServer, kDocuments);
        // One 160 by 120 gradient encoded as a JPEG at quality 75 serves as both image and
        // thumbnail for every photo row.
        QImage thumb(160, 120, QImage::Format_RGB32);
        for (int y = 0; y < thumb.height(); ++y)
            for (int x = 0; x < thumb.width(); ++x)
                thumb.setPixel(x, y, qRgb(x, y, (x * y) & 0xFF));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        thumb.save(&buffer, "JPEG", 75);

        // Opened first so the ids are taken in the list's own order, the order the card moves
        // through.
        out.db->myDocs.open();
        const int id = out.db->myDocs.fieldIndex(QStringLiteral("id"));
        // kMoves + 1 rows: starting at row 0, kMoves moves reach row kMoves, and each of those
        // rows gets a photo.
        for (int r = 0; r <= kMoves; ++r) {
            out.ids << out.db->myDocs.valueAt(r, id).toLongLong();
            out.db->MyServer.executeBound(QStringLiteral("INSERT INTO photos (doc_id, image, thumb) VALUES (?, ?, ?)"),
                                          {out.ids.last(), jpeg, jpeg});
        }
        // Opened only once the photo rows exist.
        out.db->MyThumbs.open();
        return out;
    }();
    // A second static so the release is registered exactly once.
    static const bool released = [] {
        testenv::atServerEnd([] { c.db.reset(); }); // the connection goes before the server ends
        return true;
    }();
    (void)released;
    return c;
}

void BM_CardNextThroughDocuments(benchmark::State &state)
{
    Catalogue &c = catalogue();
    TUnitFrm card;
    card.setDataModule(*c.db);
    c.db->myDocs.first();
    card.show();
    // Page 2 is the image page, so each move also shows a thumbnail.
    card.PageControl1->requestPage(2);
    for (auto _ : state) {
        // Rewinding to the first document is kept out of the timing.
        state.PauseTiming();
        c.db->myDocs.first();
        state.ResumeTiming();
        for (int i = 0; i < kMoves; ++i)
            card.btnNextClick();
        // Keeps the card's result in use so the moves are not optimised away.
        benchmark::DoNotOptimize(card.windowTitle());
    }
    card.hide();
    state.counters["moves"] = kMoves;
}
BENCHMARK(BM_CardNextThroughDocuments)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: each document's row and its thumbnail selected by id, every cell read.
void BM_SelectRowsAndThumbnails(benchmark::State &state)
{
    Catalogue &c = catalogue();
    for (auto _ : state) {
        qsizetype bytes = 0;
        // Starts at 1 because ids[0] is the row the card starts on; ids 1 to kMoves are the rows
        // it moves to.
        for (int i = 1; i <= kMoves; ++i) {
            const QString id = QString::number(c.ids[i]);
            store::Result row = c.db->MyServer.query(QStringLiteral("SELECT * FROM documents WHERE id = ") + id);
            while (row.next())
                for (int col = 0; col < row.columnCount(); ++col)
                    bytes += row.value(col).toString().size();
            store::Result thumb = c.db->MyServer.query(QStringLiteral("SELECT doc_id, thumb FROM photos WHERE doc_id = ") + id);
            while (thumb.next())
                bytes += thumb.bytes(1).size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = kMoves;
}
BENCHMARK(BM_SelectRowsAndThumbnails)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
