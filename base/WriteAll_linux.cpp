#include "base/WriteAll_linux.h"

#include <unistd.h>

#include <cerrno>

bool WriteAll(int fd, const void* bytes, size_t size, off_t offset) {
    const auto* from = static_cast<const char*>(bytes);
    size_t done = 0;
    while (done < size) {
        const ssize_t written = pwrite(fd, from + done, size - done, offset + off_t(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}
