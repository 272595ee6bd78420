#pragma once

#include <cstddef>
#include <cstdint>

// The heap a piece of work takes at its peak. The build's allocator hooks report every
// allocation: libFuzzer targets through the sanitizer's malloc hooks (SanitizerHooks.cpp), the
// corpus replay test through wrappers of the C library's malloc (tests/fuzz).
namespace fuzz::heap {

// Called by the hooks, from any thread.
void allocated(std::size_t bytes) noexcept;
void freed(std::size_t bytes) noexcept;

// True once a hook has reported anything: without hooks every peak reads 0.
bool hooked() noexcept;

// Measures from its construction: the most bytes held at once above what was held then.
class Meter
{
public:
    Meter() noexcept;
    std::int64_t peak() const noexcept;

private:
    std::int64_t m_base;
};

} // namespace fuzz::heap
