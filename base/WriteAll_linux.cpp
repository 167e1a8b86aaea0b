/*
 * One loop serves both functions: each passes it a callable that makes the system call, and the
 * loop offers that callable the rest of the buffer until nothing is left. A size of zero succeeds
 * without a call.
 */
#include "base/WriteAll_linux.h"

#include <unistd.h>

#include <cerrno>

namespace {

template <typename Write> bool WriteEveryByte(const void* bytes, size_t size, Write write) {
    const auto* from = static_cast<const char*>(bytes);
    size_t done = 0;
    while (done < size) {
        const ssize_t written = write(from + done, size - done, done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        // Nothing written and no error: the caller would otherwise read a stale errno.
        if (written == 0) {
            errno = EIO;
            return false;
        }
        // A short write moves on: after 3 of 10 bytes, the next call gets from + 3, 7 left and
        // done 3.
        done += static_cast<size_t>(written);
    }
    return true;
}

} // namespace

bool WriteAll(int fd, const void* bytes, size_t size) {
    return WriteEveryByte(
        bytes, size, [fd](const char* from, size_t left, size_t) { return write(fd, from, left); });
}

bool WriteAllAt(int fd, const void* bytes, size_t size, off_t offset) {
    return WriteEveryByte(bytes, size, [fd, offset](const char* from, size_t left, size_t done) {
        return pwrite(fd, from, left, offset + off_t(done));
    });
}
