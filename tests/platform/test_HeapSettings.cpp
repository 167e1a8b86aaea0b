// The allocator setting, observed through glibc's own counters: after a large block has been
// freed, a later large block must still be mapped on its own (and so be given back when freed)
// rather than be carved from the heap. Each case runs in a child process, because glibc keeps
// the setting, once made, for the life of the process.

#include "platform/HeapSettings.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define KESTRAVA_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRAVA_OWN_ALLOCATOR 1
#endif
#endif

namespace {

constexpr size_t MiB = 1024 * 1024;
void* volatile Kept = nullptr; // keeps the compiler from dropping the blocks

// Whether a 1 MiB block asked for after an 8 MiB block was freed comes as a mapping of its own.
bool LaterBlockIsMapped() {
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

// Runs the case in a child; its exit code says whether the later block was mapped.
bool LaterBlockIsMappedInChild(bool pinThreshold) {
    const pid_t child = fork();
    if (child == 0) {
        if (pinThreshold)
            KeepLargeBlocksOutOfHeap();
        _exit(LaterBlockIsMapped() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST(HeapSettings, LargeBlocksStayMappedAfterALargerOneWasFreed) {
#if defined(KESTRAVA_OWN_ALLOCATOR)
    GTEST_SKIP() << "the sanitizer's allocator replaces glibc's";
#endif
    EXPECT_TRUE(LaterBlockIsMappedInChild(true));
}

// Without the setting the same sequence puts the later block in the heap: the case above tests
// the setting, not glibc's defaults.
TEST(HeapSettings, WithoutTheSettingGlibcCarvesTheLaterBlockFromTheHeap) {
#if defined(KESTRAVA_OWN_ALLOCATOR)
    GTEST_SKIP() << "the sanitizer's allocator replaces glibc's";
#endif
    EXPECT_FALSE(LaterBlockIsMappedInChild(false));
}
