#include "launcher/FolderChecks.h"

#include "launcher/CashierTexts.h"
#include "launcher/LaunchError.h"
#include "launcher/ProgramName.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace launcher {

namespace {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    const passwd* entry = getpwuid(getuid());
    if (!entry || !entry->pw_dir || entry->pw_dir[0] != '/')
        throw NoHome();
    return entry->pw_dir;
}

// The home may be the user's or root's, and writable by no one else.
FileDescriptor OpenHome(const std::string& path) {
    FileDescriptor home(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (home.get() < 0) {
        const int error = errno;
        if (error == EACCES && stat(path.c_str(), &status) == 0 && status.st_uid != getuid() &&
            status.st_uid != 0)
            throw ForeignHome(path);
        throw Failed(path, error);
    }
    if (fstat(home.get(), &status) != 0)
        throw Failed(path, errno);
    if (status.st_uid != getuid() && status.st_uid != 0)
        throw ForeignHome(path);
    if (status.st_mode & (S_IWGRP | S_IWOTH))
        throw UnsafeHome(path);
    return home;
}

// Opens (making it when missing) the folder name inside parent, never through a link.
FileDescriptor OpenOrMakeFolder(int parent, const char* name, const std::string& path) {
    if (mkdirat(parent, name, 0700) != 0 && errno != EEXIST)
        throw FailedToWrite(path, errno);
    FileDescriptor folder(openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            throw Unsafe(path, CashierTexts::NotAFolder);
        throw Failed(path, errno);
    }
    return folder;
}

// A folder on the way to the private one may be the user's or root's, and writable by no one
// else: otherwise someone else could swap what lies below it.
FileDescriptor OpenOnTheWay(int parent, const char* name, const std::string& path) {
    FileDescriptor folder = OpenOrMakeFolder(parent, name, path);
    struct stat status {};
    if (fstat(folder.get(), &status) != 0)
        throw Failed(path, errno);
    if (status.st_uid != getuid() && status.st_uid != 0)
        throw Unsafe(path, CashierTexts::AnotherUsers);
    if (status.st_mode & (S_IWGRP | S_IWOTH))
        throw Unsafe(path, CashierTexts::OthersMayWrite);
    return folder;
}

} // namespace

PrivateFolder OpenPrivateFolder() {
    std::string path = HomeFolder();
    const FileDescriptor home = OpenHome(path);
    path += "/.local";
    const FileDescriptor local = OpenOnTheWay(home.get(), ".local", path);
    path += "/lib";
    const FileDescriptor lib = OpenOnTheWay(local.get(), "lib", path);
    path += std::string("/") + ProgramName;
    FileDescriptor folder = OpenOrMakeFolder(lib.get(), ProgramName, path);
    struct stat status {};
    if (fstat(folder.get(), &status) != 0)
        throw Failed(path, errno);
    if (status.st_uid != getuid())
        throw Unsafe(path, CashierTexts::AnotherUsers);
    // Nobody else may read the login kept here.
    if ((status.st_mode & 07777) != 0700 && fchmod(folder.get(), 0700) != 0)
        throw Failed(path, errno);
    return {std::move(folder), path};
}

} // namespace launcher
