/*
 * Keeps the user's private copy of the program equal to the installed one. OpenInstalledProgram
 * finds and opens the source, and RefreshCopy compares it with the copy and rewrites the copy only
 * when they differ. Comparing and copying read through the same descriptor and so share its file
 * offset, which is why both seek to the start first. Failures reach the caller as LaunchError.
 */
#include "launcher/CopyProgram.h"

#include "base/AllBytes_linux.h"
#include "launcher/LaunchError.h"
#include "launcher/ProgramName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

namespace launcher {

namespace {

constexpr size_t ChunkSize = 1 << 16;

// Works from the launcher's real location, not from argv[0] or the working directory: /usr/bin/x
// is cut to /usr/bin, then to /usr, and gives /usr/lib/kestrava-tahsilat/kestrava-tahsilat.
std::string InstalledProgramPath() {
    std::array<char, PATH_MAX> self{};
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0)
        throw Failed("/proc/self/exe", errno);
    std::string bin(self.data(), static_cast<size_t>(length));
    bin.erase(bin.rfind('/'));
    return bin.substr(0, bin.rfind('/')) + "/lib/kestrava-tahsilat/" + ProgramName;
}

// False means "write it again", also when the copy is missing, is a link (O_NOFOLLOW makes the
// open fail) or cannot be read. The cheap checks on the open file come first, and equal sizes let
// the loop below compare chunk by chunk.
bool IsCurrentCopy(int folder, const InstalledProgram& installed) {
    const FileDescriptor copy(openat(folder, ProgramName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (copy.get() < 0 || fstat(copy.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != getuid() || (status.st_mode & 07777) != 0700 ||
        status.st_size != installed.size)
        return false;
    std::vector<char> ours(ChunkSize), theirs(ChunkSize);
    if (lseek(installed.fd.get(), 0, SEEK_SET) != 0)
        return false;
    // A size of 150000 is compared as 65536, 65536 and 18928 bytes.
    for (off_t left = installed.size; left > 0;) {
        const size_t chunk = static_cast<size_t>(std::min<off_t>(left, ChunkSize));
        if (!ReadAll(copy.get(), ours.data(), chunk) ||
            !ReadAll(installed.fd.get(), theirs.data(), chunk) ||
            std::memcmp(ours.data(), theirs.data(), chunk) != 0)
            return false;
        left -= static_cast<off_t>(chunk);
    }
    return true;
}

// A name of this launcher's own (its process id), so that two starts at once never share one.
FileDescriptor CreateTemporary(const PrivateFolder& folder, std::string& name) {
    // O_EXCL refuses a name that exists, such as one left by a killed launcher with the same
    // process id, and the next number is tried. After 102 taken names (0 to 101) it gives up. The
    // name that worked stays in name for the caller to rename or remove.
    for (unsigned attempt = 0;; ++attempt) {
        name = "." + std::string(ProgramName) + "." + std::to_string(getpid()) + "." +
               std::to_string(attempt);
        const int fd = openat(folder.fd.get(), name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
        if (fd >= 0)
            return FileDescriptor(fd);
        if (errno != EEXIST || attempt > 100)
            throw FailedToWrite(folder.path, errno);
    }
}

// The installed program's bytes into file, flushed: 0, or the errno value of the write that
// failed. A failed read is the installation's and throws.
int Fill(int file, const InstalledProgram& installed) {
    // The comparison may have left the offset anywhere in the file.
    if (lseek(installed.fd.get(), 0, SEEK_SET) != 0)
        return errno;
    std::vector<char> buffer(ChunkSize);
    while (true) {
        const ssize_t got = read(installed.fd.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw Failed(installed.path, errno);
        if (got == 0)
            break;
        if (!WriteAll(file, buffer.data(), static_cast<size_t>(got)))
            return errno;
    }
    // The umask may have taken the owner's own bits away.
    if (fchmod(file, 0700) != 0 || fsync(file) != 0)
        return errno;
    return 0;
}

// Whichever step fails, the temporary file is removed and the old copy stays. The rename comes
// only after Fill has flushed the bytes, and it replaces a link itself rather than its target.
// Linux refuses to execute a file still open for writing, so the descriptor must not outlive this
// function.
void ReplaceCopy(const PrivateFolder& folder, const InstalledProgram& installed) {
    std::string temporary;
    const FileDescriptor file = CreateTemporary(folder, temporary);
    int error = 0;
    try {
        error = Fill(file.get(), installed);
    } catch (...) {
        unlinkat(folder.fd.get(), temporary.c_str(), 0);
        throw;
    }
    if (error == 0 &&
        renameat(folder.fd.get(), temporary.c_str(), folder.fd.get(), ProgramName) != 0)
        error = errno;
    // The errno value was saved in error, since unlinkat may change errno.
    if (error != 0) {
        unlinkat(folder.fd.get(), temporary.c_str(), 0);
        throw FailedToWrite(folder.path, error);
    }
}

} // namespace

// The size comes from the open descriptor, so it belongs to the same file whose bytes are read
// later.
InstalledProgram OpenInstalledProgram() {
    std::string path = InstalledProgramPath();
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (fd.get() < 0 || fstat(fd.get(), &status) != 0)
        throw MissingInstallation(path, errno);
    return {std::move(fd), std::move(path), status.st_size};
}

void RefreshCopy(const PrivateFolder& folder, const InstalledProgram& installed) {
    if (!IsCurrentCopy(folder.fd.get(), installed))
        ReplaceCopy(folder, installed);
}

} // namespace launcher
