/*
 * Keeps a short list of images being decoded on worker threads, each tagged with a key and the
 * bytes it came from. prepare starts a decode and evicts the oldest entries past capacity; take
 * returns the matching entry's result or decodes on the calling thread. Entries removed by drop,
 * keepOnly, clear or eviction move their futures to a retired list, pruned of finished ones, so a
 * removal does not wait for a worker; waitAll and the destructor wait on both lists.
 */
#include "viewer/DecodeAhead.h"

#include <algorithm>
#include <chrono>

namespace viewer {

// A capacity below 1 is raised to 1, so prepare always has room for the entry it adds.
DecodeAhead::DecodeAhead(Decoder decoder, int capacity) : m_decoder(std::move(decoder)), m_capacity(std::max(1, capacity)) {}

DecodeAhead::~DecodeAhead()
{
    waitAll();
}

template <typename Pred> void DecodeAhead::drop(Pred pred)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (pred(*it)) {
            m_retired.push_back(it->image);
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    // Releasing the last reference to a std::async state blocks until its worker ends, so only
    // finished retired futures are let go here.
    purgeRetired();
}

void DecodeAhead::purgeRetired()
{
    std::erase_if(m_retired, [](const std::shared_future<QImage> &image) {
        return image.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
}

DecodeAhead::Entry *DecodeAhead::find(qint64 key)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [key](const Entry &e) { return e.key == key; });
    return it == m_entries.end() ? nullptr : &*it;
}

const DecodeAhead::Entry *DecodeAhead::find(qint64 key) const
{
    return const_cast<DecodeAhead *>(this)->find(key);
}

void DecodeAhead::prepare(qint64 key, const QByteArray &bytes)
{
    // Same key and same bytes: the running or finished decode is reused.
    if (const Entry *entry = find(key); entry && entry->bytes == bytes)
        return;
    drop([key](const Entry &e) { return e.key == key; });
    // Eviction takes from the front, the oldest entry: with capacity 3 and keys 1, 2, 3 held,
    // preparing 4 retires 1.
    while (int(m_entries.size()) >= m_capacity) {
        m_retired.push_back(m_entries.front().image);
        m_entries.erase(m_entries.begin());
    }
    // The worker holds its own reference to the bytes (QByteArray's sharing is thread-safe).
    Decoder decoder = m_decoder;
    m_entries.push_back({key, bytes, std::async(std::launch::async, [decoder, bytes] { return decoder(bytes); }).share()});
}

QImage DecodeAhead::take(qint64 key, const QByteArray &bytes, bool *ahead)
{
    if (Entry *entry = find(key); entry && entry->bytes == bytes) {
        const std::shared_future<QImage> image = entry->image;
        if (ahead)
            *ahead = true;
        // get() waits for a running worker and rethrows whatever the decoder threw.
        return image.get();
    }
    if (ahead)
        *ahead = false;
    // A key held with other bytes is left in place; only prepare replaces it.
    return m_decoder(bytes);
}

void DecodeAhead::keepOnly(const QList<qint64> &keys)
{
    drop([&keys](const Entry &e) { return !keys.contains(e.key); });
}

void DecodeAhead::clear()
{
    drop([](const Entry &) { return true; });
}

bool DecodeAhead::isReady(qint64 key) const
{
    const Entry *entry = find(key);
    return entry && entry->image.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

bool DecodeAhead::isReady(qint64 key, const QByteArray &bytes) const
{
    const Entry *entry = find(key);
    return entry && entry->bytes == bytes && entry->image.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void DecodeAhead::waitAll() const
{
    for (const Entry &entry : m_entries)
        entry.image.wait();
    for (const auto &image : m_retired)
        image.wait();
}

} // namespace viewer
