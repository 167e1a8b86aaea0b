// The file is replaced by name inside its folder (openat, renameat), after the final target has
// been looked at without following links: a link swapped in meanwhile is replaced itself, never
// followed into what it points to.
//
// What a save killed at any moment leaves: by rename, the old file or the new one, and at most a
// temporary file of the new content, named "<name>.XXXXXX", between its link and its rename,
// which the next save removes; in place, the old content, or the new one followed by spaces
// (which read as nothing) until the cut to its length.

#include "inifile/ReplaceFile.h"

#include "inifile/EIniFileException.h"
#include "inifile/FinalPath_linux.h"
#include "inifile/IniFileErrors.h"
#include "inifile/IniMaxFileSize.h"

#include "base/AllBytes_linux.h"
#include "base/FileDescriptor_linux.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

namespace {

bool WriteAll(int fd, const QByteArray& content) {
    return WriteAllAt(fd, content.constData(), size_t(content.size()), 0);
}

bool ReadAll(int fd, QByteArray& content) {
    return ReadAllAt(fd, content.data(), size_t(content.size()), 0);
}

constexpr char TemporaryLetters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int TemporarySuffixLength = 6;

// The new file's name beside the old one: "<name>.XXXXXX", at random, as other tools name theirs.
QByteArray TemporaryName(const QByteArray& name) {
    QByteArray temporary = name + '.';
    for (int i = 0; i < TemporarySuffixLength; ++i)
        temporary += TemporaryLetters[randombytes_uniform(sizeof TemporaryLetters - 1)];
    return temporary;
}

bool IsTemporaryName(const char* entry, const QByteArray& name) {
    const size_t length = std::strlen(entry);
    if (length != size_t(name.size()) + 1 + TemporarySuffixLength ||
        std::memcmp(entry, name.constData(), size_t(name.size())) != 0 || entry[name.size()] != '.')
        return false;
    const char* const suffix = entry + name.size() + 1;
    return std::all_of(suffix, suffix + TemporarySuffixLength, [](char c) {
        return c != '\0' && std::strchr(TemporaryLetters, c) != nullptr;
    });
}

// The temporary files of saves killed between their link and their rename, each holding the
// login it was saving: regular files named exactly as TemporaryName makes them, the user's own (or,
// for root, the owner's of the file, whose they were made). Only under the lock, where no other
// save is between those two steps.
void RemoveStaleTemporaries(int folder, const QByteArray& name, const struct stat* old) {
    const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* const entries = fdopendir(listing);
    if (!entries) {
        close(listing);
        return;
    }
    const uid_t user = geteuid();
    while (const dirent* entry = readdir(entries)) {
        if (!IsTemporaryName(entry->d_name, name))
            continue;
        struct stat status {};
        if (fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode))
            continue;
        if (status.st_uid == user || (user == 0 && old && status.st_uid == old->st_uid))
            unlinkat(folder, entry->d_name, 0);
    }
    closedir(entries);
}

// Gives the unnamed file a temporary name beside the target; empty when it cannot.
QByteArray LinkUnnamed(int fd, int folder, const QByteArray& name) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QByteArray temporary = TemporaryName(name);
        int linked =
            linkat(AT_FDCWD, self.constData(), folder, temporary.constData(), AT_SYMLINK_FOLLOW);
        // Without /proc, only with the capability to link by descriptor.
        if (linked != 0 && errno == ENOENT)
            linked = linkat(fd, "", folder, temporary.constData(), AT_EMPTY_PATH);
        if (linked == 0)
            return temporary;
        if (errno != EEXIST)
            break;
    }
    return QByteArray();
}

// A new file beside the target: unnamed where the file system makes such files, so that a save
// killed before its rename leaves nothing behind; else named, with the name in `temporary`.
int CreateTemporary(int folder, const QByteArray& name, bool unnamed, QByteArray& temporary) {
    if (unnamed) {
        const int fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
            return fd;
    }
    for (int attempt = 0; attempt < 10; ++attempt) {
        temporary = TemporaryName(name);
        const int named = openat(folder, temporary.constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (named >= 0 || errno != EEXIST)
            return named;
    }
    temporary.clear();
    return -1;
}

// Writes a new file beside the target and renames it over the target: 0 once it is replaced, the
// error number when the folder refuses the new file; raises on other failures. An unnamed file
// that cannot be linked (no /proc to link it through) is written again as a named one.
int ReplaceByRename(int folder, const QByteArray& name, const struct stat* old,
                    const QByteArray& content, const QString& fileName, bool unnamed = true) {
    QByteArray temporary;
    const FileDescriptor fd(CreateTemporary(folder, name, unnamed, temporary));
    if (fd.get() < 0)
        return errno;
    // Root writing a user's file leaves it the user's; the umask may have taken bits away. The
    // mode comes last, so that a named temporary is its owner's alone while it is written.
    const mode_t mode = old ? old->st_mode & 07777 : 0600;
    bool written = WriteAll(fd.get(), content);
    if (written && old && geteuid() == 0 && old->st_uid != 0)
        written = fchown(fd.get(), old->st_uid, old->st_gid) == 0;
    // Flushed before it takes the name: a crash after the rename finds the content on disk.
    written = written && fchmod(fd.get(), mode) == 0 && fsync(fd.get()) == 0;
    if (written && temporary.isEmpty()) {
        temporary = LinkUnnamed(fd.get(), folder, name);
        if (temporary.isEmpty())
            return ReplaceByRename(folder, name, old, content, fileName, false);
    }
    written = written && renameat(folder, temporary.constData(), folder, name.constData()) == 0;
    if (!written) {
        if (!temporary.isEmpty())
            unlinkat(folder, temporary.constData(), 0);
        throw EIniFileException(UnableToWriteTo(fileName));
    }
    fsync(folder);
    return 0;
}

// A writable file in a folder that takes no new file. The new content goes over the old in one
// write, lengthened with spaces to at least the old length, is flushed, and only then cut to its
// own length: a save cut short anywhere leaves the old content or the new one, never the
// new followed by the old one's tail. It is the same file that was looked at, or nothing. A write
// the system refuses half-way puts the old content back.
void ReplaceInPlace(int folder, const QByteArray& name, const struct stat& old,
                    const QByteArray& content, IniEncoding encoding, const QString& fileName) {
    const FileDescriptor fd(openat(folder, name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (fd.get() < 0 || fstat(fd.get(), &status) != 0 || status.st_dev != old.st_dev ||
        status.st_ino != old.st_ino)
        throw EIniFileException(UnableToWriteTo(fileName));
    if (status.st_size > IniMaxFileSize)
        throw EIniFileException(IniFileTooLarge(fileName));
    QByteArray before(qsizetype(status.st_size), Qt::Uninitialized);
    if (!ReadAll(fd.get(), before))
        throw EIniFileException(UnableToWriteTo(fileName));

    QByteArray lengthened = content;
    if (lengthened.size() < before.size())
        lengthened += IniPadding(encoding, before.size() - content.size());
    if (!WriteAll(fd.get(), lengthened)) {
        // Best effort: the refusal is raised either way.
        if (WriteAll(fd.get(), before) && ftruncate(fd.get(), off_t(before.size())) == 0)
            fsync(fd.get());
        throw EIniFileException(UnableToWriteTo(fileName));
    }
    bool done = true;
    if (lengthened.size() > content.size())
        done = fdatasync(fd.get()) == 0 && ftruncate(fd.get(), off_t(content.size())) == 0;
    if (!done || fsync(fd.get()) != 0)
        throw EIniFileException(UnableToWriteTo(fileName));
}

} // namespace

void ReplaceFileContent(const QString& fileName, const QByteArray& content, IniEncoding encoding,
                        const SaveLock& lock) {
    const std::optional<FinalPath> final = Locate(fileName);
    if (!final || !lock.AllowsReplace())
        throw EIniFileException(UnableToWriteTo(fileName));
    const QByteArray& name = final->name;
    const FileDescriptor folder(OpenFolder(final->folder));
    if (folder.get() < 0 || name.isEmpty())
        throw EIniFileException(UnableToWriteTo(fileName));
    struct stat old {};
    const bool exists = fstatat(folder.get(), name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && (final->isLink || errno != ENOENT))
        throw EIniFileException(UnableToWriteTo(fileName));
    // Only a regular file is replaced; through a link, only one of the user's own, so that a link
    // cannot make this program replace a device or another user's file.
    if (exists && (!S_ISREG(old.st_mode) || (final->isLink && old.st_uid != geteuid())))
        throw EIniFileException(UnableToWriteTo(fileName));
    if (exists && old.st_size > IniMaxFileSize)
        throw EIniFileException(IniFileTooLarge(fileName));
    // A file the user may not write stays as it is, though the folder would take a new one in its
    // place: that is how an administrator locks a login, and the system the file comes from
    // refuses such a write too.
    if (exists && faccessat(folder.get(), name.constData(), W_OK, AT_EACCESS) != 0)
        throw EIniFileException(UnableToWriteTo(fileName));

    if (lock.Held())
        RemoveStaleTemporaries(folder.get(), name, exists ? &old : nullptr);
    const int refused =
        ReplaceByRename(folder.get(), name, exists ? &old : nullptr, content, fileName);
    if (refused == 0)
        return;
    if (exists && (refused == EACCES || refused == EPERM))
        ReplaceInPlace(folder.get(), name, old, content, encoding, fileName);
    else
        throw EIniFileException(UnableToWriteTo(fileName));
}
