#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

#include <functional>
#include <future>
#include <vector>

namespace viewer {

// Pictures decoded in the background before they are asked for, so stepping through a list shows
// the next one at once. Each picture is known by a key (the document's id) together with the
// bytes it was decoded from: a picture whose bytes changed since is decoded again. The workers
// see only the bytes handed to them, never the database.
class DecodeAhead
{
public:
    using Decoder = std::function<QImage(const QByteArray &)>;

    // decoder: runs on a worker thread; capacity: how many pictures are kept.
    explicit DecodeAhead(Decoder decoder, int capacity = 3);
    // Waits for the workers still running.
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead &) = delete;
    DecodeAhead &operator=(const DecodeAhead &) = delete;

    // Starts decoding the bytes in the background unless that picture is there already.
    void prepare(qint64 key, const QByteArray &bytes);
    // The picture of these bytes: the one decoded ahead (waiting for it when its worker still
    // runs), else decoded now. A decoding error is thrown here, as a direct decode would throw it.
    // ahead tells which of the two it was.
    QImage take(qint64 key, const QByteArray &bytes, bool *ahead = nullptr);
    // Forgets every picture but those of the keys given.
    void keepOnly(const QList<qint64> &keys);
    void clear();
    bool contains(qint64 key) const { return find(key) != nullptr; }
    // True when the picture of these bytes is decoded and waits to be taken.
    bool isReady(qint64 key, const QByteArray &bytes) const;
    // True when the picture of the key is decoded (for measurements and tests).
    bool isReady(qint64 key) const;
    // Waits for every worker, those of pictures already dropped too.
    void waitAll() const;
    int size() const { return int(m_entries.size()); }

private:
    struct Entry
    {
        qint64 key = 0;
        QByteArray bytes;
        std::shared_future<QImage> image;
    };
    Entry *find(qint64 key);
    const Entry *find(qint64 key) const;
    // Drops entries without waiting for their workers: a running one is kept aside until done.
    template <typename Pred> void drop(Pred pred);
    void purgeRetired();

    Decoder m_decoder;
    int m_capacity;
    std::vector<Entry> m_entries; // the oldest first
    std::vector<std::shared_future<QImage>> m_retired; // dropped while their workers ran
};

} // namespace viewer
