#include "images/ThumbnailLoader.h"

#include "images/ImageCodec.h"
#include "images/Orientation.h"
#include "store/ProgramThread.h"

#include <QCryptographicHash>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace images {

namespace {

// A failed read is tried again after this pause, not at once: a server that is gone would
// otherwise be asked in a loop.
constexpr unsigned long kRetryPauseMs = 1000;

bool sameCatalogue(const store::ConnectionParams &a, const store::ConnectionParams &b)
{
    return a.host == b.host && a.port == b.port && a.remote == b.remote && a.database == b.database
           && a.user == b.user && a.password == b.password && a.otherServers == b.otherServers;
}

} // namespace

QImage cellPicture(const QByteArray &thumb, QSize box)
{
    QImage picture;
    if (detectFormat(thumb) == ImageFileFormat::Jpeg) {
        // Only as many points as the box needs are decoded (the DCT scale), then turned upright.
        const int orientation = jpegOrientation(thumb);
        picture = applyOrientation(decodeJpeg(thumb, orientedSize(box, orientation)), orientation);
    } else {
        picture = decodeUpright(thumb);
    }
    if (picture.width() > box.width() || picture.height() > box.height())
        picture = picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return picture.convertToFormat(QImage::Format_RGB32);
}

quint64 thumbnailKey(const QByteArray &thumb)
{
    if (thumb.isEmpty())
        return 0;
    const QByteArray digest = QCryptographicHash::hash(thumb, QCryptographicHash::Md5);
    quint64 key = 0;
    std::memcpy(&key, digest.constData(), sizeof key);
    return key == 0 ? 1 : key;
}

// ---------------------------------------------------------------- the loader

ThumbnailLoader::ThumbnailLoader(QObject *parent) : QObject(parent) {}

ThumbnailLoader::~ThumbnailLoader()
{
    if (!m_thread)
        return;
    {
        QMutexLocker lock(&m_mutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    m_thread->wait();
}

void ThumbnailLoader::want(const QList<qint64> &ids, const store::ConnectionParams &params, QSize box,
                           quint64 generation)
{
    {
        QMutexLocker lock(&m_mutex);
        m_wish = {ids, params, box, generation};
        m_wake.wakeAll();
    }
    if (!m_thread && !ids.isEmpty()) {
        m_thread.reset(QThread::create([this] { run(); }));
        // The embedded server asks for the thread's stack bounds and wants a large stack.
        m_thread->setStackSize(uint(std::min<size_t>(store::programStackSize(), size_t(1) << 30)));
        m_thread->start();
    }
}

void ThumbnailLoader::clear()
{
    QMutexLocker lock(&m_mutex);
    m_wish.ids.clear();
}

void ThumbnailLoader::run()
{
    // The window's thread goes first whenever both want the processor: pictures may come a
    // moment later, scrolling never waits for them. (Linux keeps a nice value a thread.)
    setpriority(PRIO_PROCESS, id_t(gettid()), 10);
    {
        store::Connection connection;
        for (;;) {
            QList<qint64> batch;
            store::ConnectionParams params;
            QSize box;
            quint64 generation = 0;
            {
                QMutexLocker lock(&m_mutex);
                while (!m_stop && m_wish.ids.isEmpty())
                    m_wake.wait(&m_mutex);
                if (m_stop)
                    break;
                const qsizetype n = std::min<qsizetype>(kBatch, m_wish.ids.size());
                batch = m_wish.ids.first(n);
                m_wish.ids.remove(0, n);
                params = m_wish.params;
                box = m_wish.box;
                generation = m_wish.generation;
            }
            try {
                if (connection.isConnected() && !sameCatalogue(connection.params(), params))
                    connection.close();
                if (!connection.isConnected()) {
                    connection.setParams(params);
                    connection.connect();
                }
                QStringList list;
                for (qint64 id : std::as_const(batch))
                    list << QString::number(id); // numbers only: nothing typed reaches the statement
                store::Result rows = connection.query(QStringLiteral("SELECT doc_id, thumb FROM photos WHERE doc_id IN (")
                                                      + list.join(QLatin1Char(',')) + QLatin1Char(')'));
                QList<qint64> without = batch;
                while (rows.next()) {
                    const qint64 id = rows.integer(0);
                    without.removeOne(id);
                    const QByteArray thumb = rows.isNull(1) ? QByteArray() : rows.bytes(1);
                    QImage picture;
                    if (!thumb.isEmpty()) {
                        try {
                            picture = cellPicture(thumb, box);
                        } catch (const std::exception &e) {
                            qWarning("Thumbnail of document %lld: %s", id, e.what());
                        }
                    }
                    emit loaded(id, picture, thumbnailKey(thumb), generation);
                }
                for (qint64 id : std::as_const(without))
                    emit loaded(id, QImage(), 0, generation);
            } catch (const std::exception &e) {
                // The cells keep their placeholders; the next wish tries again on a new connection.
                qWarning("Thumbnails not read: %s", e.what());
                connection.close();
                QMutexLocker lock(&m_mutex);
                if (!m_stop)
                    m_wake.wait(&m_mutex, kRetryPauseMs);
            }
        }
    }
    store::endThreadUse();
}

// ---------------------------------------------------------------- the cache

ThumbnailCache::ThumbnailCache(qint64 budgetBytes) : m_pictures(budgetBytes) {}

void ThumbnailCache::insert(qint64 id, Entry entry)
{
    // A document without a picture still takes a little room, so their number is bounded too.
    const qint64 cost = std::max<qint64>(entry.picture.sizeInBytes(), 64);
    m_pictures.insert(id, new Entry(std::move(entry)), cost);
}

const ThumbnailCache::Entry *ThumbnailCache::find(qint64 id) { return m_pictures.object(id); }

bool ThumbnailCache::isFresh(qint64 id, quint64 generation)
{
    const Entry *e = m_pictures.object(id);
    return e && e->generation == generation;
}

void ThumbnailCache::markStale(qint64 id)
{
    if (Entry *e = m_pictures.object(id))
        e->generation = 0;
}

} // namespace images
