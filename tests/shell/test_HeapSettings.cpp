// Releasing the start-up heap, observed through glibc's own counters. Each case runs in a child
// process, because glibc keeps its settings, once made, for the life of the process.

#include "shell/HeapSettings.h"
#include "tests/support/HeapProbe.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Runs check in a child; true when it returned true there.
bool InChild(const std::function<bool()>& check) {
    const pid_t child = fork();
    if (child == 0)
        _exit(check() ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Frees 16 MiB of 64 KiB heap blocks that a live block above them keeps from being trimmed at the
// top, as a start-up leaves them, then says how many KiB the release (or nothing) gave back.
size_t KiBGivenBackFromTheMiddleOfTheHeap(bool release) {
    constexpr size_t BlockSize = 64 * 1024;
    std::vector<void*> blocks;
    for (int i = 0; i < 256; ++i) {
        blocks.push_back(std::malloc(BlockSize));
        std::memset(blocks.back(), 1, BlockSize);
    }
    void* fence = std::malloc(BlockSize);
    std::memset(fence, 1, BlockSize);
    for (void* freed : blocks)
        std::free(freed);

    const size_t before = ResidentKiB();
    if (release)
        ReleaseStartUpHeap();
    const size_t after = ResidentKiB();
    std::free(fence);
    return before > after ? before - after : 0;
}

class HeapSettings : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GlibcAllocator())
            GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's";
    }
};

} // namespace

TEST_F(HeapSettings, AfterTheReleaseLargeBlocksStayMappedWhenALargerOneWasFreed) {
    EXPECT_TRUE(InChild([] {
        ReleaseStartUpHeap();
        return LaterLargeBlockIsMapped();
    }));
}

// The case above tests the release, not glibc's defaults.
TEST_F(HeapSettings, WithoutTheReleaseGlibcCarvesTheLaterBlockFromTheHeap) {
    EXPECT_FALSE(InChild([] { return LaterLargeBlockIsMapped(); }));
}

TEST_F(HeapSettings, TheReleaseGivesBackFreePagesBelowLiveBlocks) {
    EXPECT_TRUE(InChild([] { return KiBGivenBackFromTheMiddleOfTheHeap(true) >= 12 * 1024; }));
    EXPECT_TRUE(InChild([] { return KiBGivenBackFromTheMiddleOfTheHeap(false) < 1024; }));
}
