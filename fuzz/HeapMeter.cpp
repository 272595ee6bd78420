/*
 * Keeps a process-wide count of the heap bytes the hooks report as live, plus its high-water mark.
 * A Meter records the live count when it is built and resets the peak to that value, so peak()
 * gives the most bytes held at once above that baseline. Every access uses relaxed atomics.
 */
#include "fuzz/HeapMeter.h"

#include <atomic>

namespace fuzz::heap {
namespace {

std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};
std::atomic<bool> g_hooked{false};

} // namespace

void allocated(std::size_t bytes) noexcept
{
    const std::int64_t live = g_live.fetch_add(std::int64_t(bytes), std::memory_order_relaxed) + std::int64_t(bytes);
    std::int64_t peak = g_peak.load(std::memory_order_relaxed);
    // On failure, compare_exchange_weak reloads peak, so the loop ends once the stored peak is at
    // least this thread's live value.
    while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
    if (!g_hooked.load(std::memory_order_relaxed))
        g_hooked.store(true, std::memory_order_relaxed);
}

void freed(std::size_t bytes) noexcept { g_live.fetch_sub(std::int64_t(bytes), std::memory_order_relaxed); }

bool hooked() noexcept { return g_hooked.load(std::memory_order_relaxed); }

Meter::Meter() noexcept : m_base(g_live.load(std::memory_order_relaxed))
{
    g_peak.store(m_base, std::memory_order_relaxed);
}

std::int64_t Meter::peak() const noexcept { return g_peak.load(std::memory_order_relaxed) - m_base; }

} // namespace fuzz::heap
