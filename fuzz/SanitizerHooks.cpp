// The heap meter's hooks in the libFuzzer targets: AddressSanitizer reports every allocation
// and release of the process, the C libraries' included.
#include "fuzz/HeapMeter.h"

#include <sanitizer/allocator_interface.h>

namespace {

void onMalloc(const volatile void *, size_t size) { fuzz::heap::allocated(size); }

void onFree(const volatile void *ptr)
{
    if (ptr)
        fuzz::heap::freed(__sanitizer_get_allocated_size(const_cast<const void *>(ptr)));
}

const int installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);

} // namespace
