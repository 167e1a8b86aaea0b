/*
 * Turns single system calls, which may take fewer bytes than asked, into whole transfers. Four
 * wrappers each hand the same loop a lambda that makes one call; the loop advances the pointer and
 * shrinks the remainder until everything has moved or a call fails. After a failure, bytes already
 * moved stay moved, and their count is not reported.
 */
#include "base/AllBytes_linux.h"

#include <unistd.h>

#include <cerrno>

namespace {

// move(at, left, done) is one read or write of the bytes from at on: what it took, or -1.
template <typename Byte, typename Move> bool MoveEveryByte(Byte* bytes, size_t size, Move move) {
    size_t done = 0;
    // A size of zero succeeds without any call.
    while (done < size) {
        const ssize_t moved = move(bytes + done, size - done, done);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved < 0)
            return false;
        // Nothing moved and no error: the caller would otherwise read a stale errno.
        if (moved == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(moved);
    }
    return true;
}

} // namespace

bool WriteAll(int fd, const void* bytes, size_t size) {
    return MoveEveryByte(static_cast<const char*>(bytes), size,
                         [fd](const char* at, size_t left, size_t) { return write(fd, at, left); });
}

bool ReadAll(int fd, void* bytes, size_t size) {
    return MoveEveryByte(static_cast<char*>(bytes), size,
                         [fd](char* at, size_t left, size_t) { return read(fd, at, left); });
}

bool WriteAllAt(int fd, const void* bytes, size_t size, off_t offset) {
    return MoveEveryByte(static_cast<const char*>(bytes), size,
                         [fd, offset](const char* at, size_t left, size_t done) {
                             // The offset must advance by hand: at offset 100 with 30 of 50 bytes
                             // taken, the next call writes 20 at 130.
                             return pwrite(fd, at, left, offset + off_t(done));
                         });
}

bool ReadAllAt(int fd, void* bytes, size_t size, off_t offset) {
    return MoveEveryByte(static_cast<char*>(bytes), size,
                         [fd, offset](char* at, size_t left, size_t done) {
                             return pread(fd, at, left, offset + off_t(done));
                         });
}
