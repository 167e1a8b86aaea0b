#include "shell/HeapSettings.h"

#if defined(__linux__)
#include <malloc.h> // also defines __GLIBC__ when the C library is glibc
#endif

void ReleaseStartUpHeap() {
#if defined(__GLIBC__)
    // Setting the threshold at all turns its growth off; 128 KiB is where glibc starts it.
    constexpr int MapThreshold = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, MapThreshold);
    malloc_trim(0);
#endif
}
