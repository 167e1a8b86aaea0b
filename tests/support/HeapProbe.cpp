#include "tests/support/HeapProbe.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t MiB = 1024 * 1024;
void* volatile Kept = nullptr; // keeps the compiler from dropping the blocks

} // namespace

bool LaterLargeBlockIsMapped() {
    void* first = std::malloc(8 * MiB);
    std::memset(first, 1, 8 * MiB);
    Kept = first;
    std::free(first);

    const size_t mappedBefore = mallinfo2().hblkhd;
    void* later = std::malloc(MiB);
    std::memset(later, 2, MiB);
    Kept = later;
    const size_t mappedAfter = mallinfo2().hblkhd;
    std::free(later);
    return mappedAfter >= mappedBefore + MiB;
}

size_t ResidentKiB() {
    unsigned long size = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu %lu", &size, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

bool GlibcAllocator() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#endif
#endif
    return true;
}
