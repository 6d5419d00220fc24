#include "platform/system/HeapPolicy.h"

#include <malloc.h>

namespace platform::system {

void KeepFreedHeapMemory() {
    // Blocks up to 32 MiB come from the heap (and go back to it), not from pages mapped afresh for
    // each; the heap keeps up to 256 MiB free at its top.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

} // namespace platform::system
