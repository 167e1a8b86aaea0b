/*
 * Measures how glibc's allocator treats memory, using its own counters and the kernel's figures
 * under /proc/self. The probes change the state of the process they run in: one can shift the
 * allocator's mmap threshold, another trims the heap.
 */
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
    // With default settings a block this large is mapped, and freeing it raises glibc's mmap
    // threshold to about its size. A later 1 MiB block then comes from the heap, unless the
    // threshold has been fixed.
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
    // statm counts pages: with 4096-byte pages, 1000 resident pages give 4000 KiB.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

namespace {

// The resident KiB of the [heap] mapping, from /proc/self/smaps.
size_t HeapResidentKiB() {
    FILE* smaps = std::fopen("/proc/self/smaps", "r");
    if (!smaps)
        return 0;
    char line[512];
    bool inHeap = false;
    size_t resident = 0;
    while (std::fgets(line, sizeof line, smaps)) {
        // A mapping's own line starts with its address range; its fields with "Name:".
        const char* space = std::strchr(line, ' ');
        // In "Rss:  132 kB" a colon precedes the first space; in an address line a hex digit does.
        const bool field = space && space > line && space[-1] == ':';
        if (!field)
            inHeap = std::strstr(line, "[heap]") != nullptr;
        else if (inHeap && std::strncmp(line, "Rss:", 4) == 0)
            resident = std::strtoul(line + 4, nullptr, 10);
    }
    std::fclose(smaps);
    return resident;
}

} // namespace

size_t FreeHeapKiBGivenBack() {
    const size_t before = HeapResidentKiB();
    malloc_trim(0);
    const size_t after = HeapResidentKiB();
    return before > after ? before - after : 0;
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
