// The file is replaced by name inside its folder (openat, renameat), after the final target has
// been looked at without following links: a link swapped in meanwhile is replaced itself, never
// followed into what it points to.

#include "platform/ReplaceFile.h"

#include "platform/FileDescriptor_linux.h"
#include "platform/RuntimeError.h"
#include "platform/TIniFile.h"

#include <QFile>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// The file the name finally stands for: a link is followed to its end. Empty when a link leads
// nowhere.
QByteArray FinalTarget(const QByteArray& path, bool& isLink) {
    struct stat status {};
    isLink = lstat(path.constData(), &status) == 0 && S_ISLNK(status.st_mode);
    if (!isLink)
        return path;
    char resolved[PATH_MAX];
    return realpath(path.constData(), resolved) ? QByteArray(resolved) : QByteArray();
}

bool WriteAll(int fd, const QByteArray& content) {
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t written =
            pwrite(fd, content.constData() + done, size_t(content.size() - done), off_t(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// The new file beside the old one: "<name>.XXXXXX", at random, as other tools name theirs.
QByteArray TemporaryName(const QByteArray& name) {
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray temporary = name + '.';
    for (int i = 0; i < 6; ++i)
        temporary += Letters[randombytes_uniform(sizeof Letters - 1)];
    return temporary;
}

// Writes a new file beside the target and renames it over the target: 0 once it is replaced, the
// error number when the folder refuses the new file; raises on other failures.
int ReplaceByRename(int folder, const QByteArray& name, const struct stat* old,
                    const QByteArray& content, const QString& fileName) {
    const QByteArray temporary = TemporaryName(name);
    const mode_t mode = old ? old->st_mode & 07777 : 0600;
    const FileDescriptor fd(openat(folder, temporary.constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return errno;
    // The umask may have taken bits away. Root writing a user's file leaves it the user's.
    bool written = fchmod(fd.get(), mode) == 0;
    if (written && old && geteuid() == 0 && old->st_uid != 0)
        written = fchown(fd.get(), old->st_uid, old->st_gid) == 0 && fchmod(fd.get(), mode) == 0;
    written = written && WriteAll(fd.get(), content) && fsync(fd.get()) == 0 &&
              renameat(folder, temporary.constData(), folder, name.constData()) == 0;
    if (!written) {
        unlinkat(folder, temporary.constData(), 0);
        throw EIniFileException(UnableToWriteTo(fileName));
    }
    fsync(folder);
    return 0;
}

// A writable file in a folder that takes no new file: the whole content in one write over the
// old, then cut to its length, flushed. It is the same file that was looked at, or nothing.
void ReplaceInPlace(int folder, const QByteArray& name, const struct stat& old,
                    const QByteArray& content, const QString& fileName) {
    const FileDescriptor fd(openat(folder, name.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (fd.get() < 0 || fstat(fd.get(), &status) != 0 || status.st_dev != old.st_dev ||
        status.st_ino != old.st_ino || !WriteAll(fd.get(), content) ||
        ftruncate(fd.get(), off_t(content.size())) != 0 || fsync(fd.get()) != 0)
        throw EIniFileException(UnableToWriteTo(fileName));
}

} // namespace

void ReplaceFileContent(const QString& fileName, const QByteArray& content) {
    bool isLink = false;
    const QByteArray target = FinalTarget(QFile::encodeName(fileName), isLink);
    if (target.isEmpty())
        throw EIniFileException(UnableToWriteTo(fileName));
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folderPath = slash < 0 ? QByteArray(".") : target.left(slash + 1);
    const QByteArray name = target.mid(slash + 1);

    const FileDescriptor folder(open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0 || name.isEmpty())
        throw EIniFileException(UnableToWriteTo(fileName));
    struct stat old {};
    const bool exists = fstatat(folder.get(), name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && (isLink || errno != ENOENT))
        throw EIniFileException(UnableToWriteTo(fileName));
    // Only a regular file is replaced; through a link, only one of the user's own, so that a link
    // cannot make this program replace a device or another user's file.
    if (exists && (!S_ISREG(old.st_mode) || (isLink && old.st_uid != geteuid())))
        throw EIniFileException(UnableToWriteTo(fileName));
    if (exists && old.st_size > IniMaxFileSize)
        throw EIniFileException(IniFileTooLarge(fileName));

    const int refused =
        ReplaceByRename(folder.get(), name, exists ? &old : nullptr, content, fileName);
    if (refused == 0)
        return;
    if (exists && (refused == EACCES || refused == EPERM))
        ReplaceInPlace(folder.get(), name, old, content, fileName);
    else
        throw EIniFileException(UnableToWriteTo(fileName));
}
