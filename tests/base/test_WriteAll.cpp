/*
 * Checks WriteAll on real descriptors. The first test sends 8 MiB through a pipe to a slow reader
 * thread while a timer signal keeps interrupting the writer, then compares both ends; the second
 * runs it on descriptors that cannot be written and checks the errno left behind.
 */
#include "base/AllBytes_linux.h"
#include "base/FileDescriptor_linux.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

namespace {

void Interrupted(int) {}

// A signal every millisecond, not restarting what it interrupts: a write to a full pipe then
// returns early, with part of its bytes written or none.
class Interruptions {
public:
    Interruptions() {
        struct sigaction action {};
        action.sa_handler = Interrupted;
        // The handler goes in before the timer starts, because an unhandled SIGALRM ends the
        // process; the destructor stops the timer first for the same reason.
        sigaction(SIGALRM, &action, &before_);
        const itimerval every{{0, 1000}, {0, 1000}};
        setitimer(ITIMER_REAL, &every, nullptr);
    }
    ~Interruptions() {
        const itimerval stop{};
        setitimer(ITIMER_REAL, &stop, nullptr);
        sigaction(SIGALRM, &before_, nullptr);
    }

private:
    struct sigaction before_ {};
};

// The i / 251 term keeps the bytes from repeating every 256, so lost or swapped blocks show: byte
// 0 is 0, but byte 256 is 1792 + 1, which is 1 modulo 256.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

TEST(WriteAll, WritesEveryByteInOrderThroughShortAndInterruptedWrites) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const FileDescriptor readEnd(ends[0]);
    const std::string sent = Pattern(8 << 20);
    std::string received;
    // The reader takes the pipe's bytes a little at a time, so the writer waits on a full pipe.
    std::thread reader([&] {
        // With the alarm blocked here it is the writer that gets interrupted; a read failing with
        // EINTR would end this loop early.
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
        char chunk[1000];
        ssize_t got;
        while ((got = read(readEnd.get(), chunk, sizeof chunk)) > 0)
            received.append(chunk, static_cast<size_t>(got));
    });
    bool written;
    {
        const Interruptions interruptions;
        written = WriteAll(ends[1], sent.data(), sent.size());
    }
    // The reader sees the end of the data only once the write end is closed, so this must come
    // before the join.
    close(ends[1]);
    reader.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
}

struct FailingCase {
    const char* name;
    int (*open)();
    int expectedError;
};

int DeviceWithNoRoom() {
    return open("/dev/full", O_WRONLY | O_CLOEXEC);
}

int OpenedForReading() {
    return open("/dev/zero", O_RDONLY | O_CLOEXEC);
}

// Its reader gone (SIGPIPE is ignored by the test).
int PipeWithoutReader() {
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    close(ends[0]);
    return ends[1];
}

TEST(WriteAll, FailsWithTheReasonOfTheWriteThatFailed) {
    // Without this the write to the readerless pipe would kill the process instead of failing with
    // EPIPE.
    signal(SIGPIPE, SIG_IGN);
    const FailingCase cases[] = {{"no room", DeviceWithNoRoom, ENOSPC},
                                 {"opened for reading", OpenedForReading, EBADF},
                                 {"pipe without a reader", PipeWithoutReader, EPIPE}};
    const std::string bytes = Pattern(100000);
    for (const FailingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FileDescriptor fd(c.open());
        ASSERT_GE(fd.get(), 0);
        // Cleared so that the reason found below cannot be left over from an earlier case.
        errno = 0;
        EXPECT_FALSE(WriteAll(fd.get(), bytes.data(), bytes.size()));
        EXPECT_EQ(errno, c.expectedError);
    }
}

} // namespace
