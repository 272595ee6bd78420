#pragma once

#include <QString>

#include <functional>

// Room on the data folder's file system. The embedded server meets a full disk by waiting, a
// minute at a time, until space comes back, on the thread that writes (the GUI's), with no
// word to the user; so a write that would not fit is refused before it starts.
namespace store {

// The embedded server's page cache. Rows are written to the recovery log at once but reach
// their tables only when the cache flushes them (at the latest when the server shuts down), so
// a whole cache of pages may still be waiting for room; the server is started with this size.
inline constexpr qint64 kServerPageCache = 32LL * 1024 * 1024;
// What a write needs beyond its own bytes: the cache's pending pages, the recovery log's own
// records and the index pages a write touches.
inline constexpr qint64 kWriteMargin = kServerPageCache + 16LL * 1024 * 1024;

// Bytes free to this process on the file system holding path; -1 when that cannot be told.
qint64 freeSpace(const QString &path);
// Replaces the figure freeSpace gives (tests); an empty function restores the real one.
void setFreeSpaceProbe(std::function<qint64(const QString &)> probe);

// The room a write of `bytes` needs: the bytes go to the table and to the recovery log.
constexpr qint64 roomForWrite(qint64 bytes) { return 2 * bytes + kWriteMargin; }

// Throws Error naming the folder when its file system lacks room for a write of `bytes`.
void requireRoomFor(const QString &folder, qint64 bytes);

} // namespace store
