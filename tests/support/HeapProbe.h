#pragma once
#include <cstddef>

// Looks at glibc's allocator from inside the process.

// Frees an 8 MiB block, then asks for 1 MiB and says whether that block came as a mapping of its
// own (true) or from the heap (false). Left to itself glibc answers false: freeing the 8 MiB
// mapping raises its threshold above 1 MiB. With the threshold pinned it answers true.
bool LaterLargeBlockIsMapped();

// The process's resident memory, KiB.
size_t ResidentKiB();

// How many KiB of glibc's main heap were resident but free: what handing the free pages back
// (malloc_trim) gives back now. It hands them back in doing so.
size_t FreeHeapKiBGivenBack();

// Whether the allocator is glibc's own (not a sanitizer's stand-in).
bool GlibcAllocator();
