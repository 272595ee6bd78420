#pragma once

#include "store/Connection.h"

#include <QCache>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QWaitCondition>

#include <memory>

class QThread;

namespace images {

// Reads documents' stored thumbnails (`photos.thumb`, never the image) and decodes them, reduced
// to a box, on a thread of its own with a connection of its own, so a view of thousands of
// pictures never waits for the catalogue or the decoder. The view says which documents it
// wants, most wanted first; each new wish replaces the last, so the pictures of cells scrolled
// past are never read. Every answer comes back on the owner's thread through loaded().
class ThumbnailLoader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThumbnailLoader)
public:
    explicit ThumbnailLoader(QObject *parent = nullptr);
    // Waits for the picture being read, then ends the thread and its connection.
    ~ThumbnailLoader() override;

    // The documents wanted now, in the order they are to be read, from the catalogue the
    // parameters name, reduced to fit `box`; `generation` comes back with each of them. The
    // thread starts with the first wish.
    void want(const QList<qint64> &ids, const store::ConnectionParams &params, QSize box, quint64 generation);
    // Forgets what is still wanted.
    void clear();

    // How many documents one statement reads.
    static constexpr int kBatch = 24;

signals:
    // A document's thumbnail reduced to the box, or a null picture when it has none (no photos
    // row, an empty or unreadable thumbnail). `sourceKey` identifies the stored bytes, so a
    // thumbnail replaced later can be told from this one.
    void loaded(qint64 id, const QImage &picture, quint64 sourceKey, quint64 generation);

private:
    struct Wish
    {
        QList<qint64> ids;
        store::ConnectionParams params;
        QSize box;
        quint64 generation = 0;
    };
    void run();

    QMutex m_mutex;
    QWaitCondition m_wake;
    Wish m_wish;      // guarded by m_mutex
    bool m_stop = false; // guarded by m_mutex
    std::unique_ptr<QThread> m_thread;
};

// The picture of a stored thumbnail for a cell: decoded upright, reduced to fit the box (never
// enlarged), in a format that paints fast. Throws Error for bytes that cannot be decoded.
QImage cellPicture(const QByteArray &thumb, QSize box);

// The key of a stored thumbnail's bytes: 0 for none, the same for the same bytes.
quint64 thumbnailKey(const QByteArray &thumb);

// Decoded cell pictures by document id, the least recently used going first once their bytes
// pass the budget. A picture kept from an older generation (before the list was read again, or
// the cells were resized) is still shown until its new one comes, but counts as not loaded.
class ThumbnailCache
{
public:
    explicit ThumbnailCache(qint64 budgetBytes);

    struct Entry
    {
        QImage picture; // null: the document has no thumbnail
        quint64 sourceKey = 0;
        quint64 generation = 0;
    };
    void insert(qint64 id, Entry entry);
    // Null when the document is not kept; looking one up makes it the most recently used.
    const Entry *find(qint64 id);
    bool isFresh(qint64 id, quint64 generation);
    // The document's picture is to be read again (it was replaced), the old one still shown.
    void markStale(qint64 id);
    void clear() { m_pictures.clear(); }
    qint64 totalBytes() const { return m_pictures.totalCost(); }
    qint64 budget() const { return m_pictures.maxCost(); }
    int count() const { return int(m_pictures.count()); }

private:
    QCache<qint64, Entry> m_pictures;
};

} // namespace images
