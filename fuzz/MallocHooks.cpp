// The heap meter's hooks in ordinary builds (the corpus replay test, bench_jp2bound): the
// program's malloc and its kin wrap the C library's own, so the allocations of Qt, libtiff,
// OpenJPEG and libjpeg are counted too. Linked into those programs alone.
#include "fuzz/HeapMeter.h"

#include <cerrno>
#include <cstddef>

#include <malloc.h>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *ptr, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *ptr);
}

namespace {

void *counted(void *ptr)
{
    if (ptr)
        fuzz::heap::allocated(malloc_usable_size(ptr));
    return ptr;
}

void uncount(void *ptr)
{
    if (ptr)
        fuzz::heap::freed(malloc_usable_size(ptr));
}

} // namespace

extern "C" {

void *malloc(size_t size) { return counted(__libc_malloc(size)); }

void *calloc(size_t count, size_t size) { return counted(__libc_calloc(count, size)); }

void *realloc(void *ptr, size_t size)
{
    uncount(ptr);
    void *moved = __libc_realloc(ptr, size);
    if (!moved && size != 0) {
        counted(ptr); // the old block stays
        return nullptr;
    }
    return counted(moved);
}

void free(void *ptr)
{
    uncount(ptr);
    __libc_free(ptr);
}

void *memalign(size_t alignment, size_t size) { return counted(__libc_memalign(alignment, size)); }

void *aligned_alloc(size_t alignment, size_t size) { return counted(__libc_memalign(alignment, size)); }

int posix_memalign(void **out, size_t alignment, size_t size)
{
    if (alignment < sizeof(void *) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void *ptr = counted(__libc_memalign(alignment, size));
    if (!ptr && size != 0)
        return ENOMEM;
    *out = ptr;
    return 0;
}

void *valloc(size_t size) { return counted(__libc_memalign(4096, size)); }

void *pvalloc(size_t size) { return counted(__libc_memalign(4096, (size + 4095) / 4096 * 4096)); }

} // extern "C"
