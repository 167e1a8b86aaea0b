#include "platform/HeapSettings.h"

#if defined(__linux__)
#include <malloc.h>  // also defines __GLIBC__ when the C library is glibc
#endif

void KeepLargeBlocksOutOfHeap() {
#if defined(__GLIBC__)
    // 128 KiB is glibc's own starting value; setting it at all turns its growth off.
    constexpr int kMapThreshold = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, kMapThreshold);
#endif
}
