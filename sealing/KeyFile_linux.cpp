#include "sealing/KeyFile_linux.h"

#include "base/AllBytes_linux.h"
#include "base/DataHome_linux.h"
#include "base/FileDescriptor_linux.h"
#include "base/SystemReason_linux.h"
#include "sealing/CashierTexts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sealing {

namespace {

// These two names locate existing keys: under another name the old key would not be found, and
// blobs sealed with it could not be opened.
constexpr char KeyFolderName[] = "kestrava-tahsilat";
constexpr char KeyFileName[] = "sealing.key";

QString UnusableKeyFile(const QByteArray& path) {
    return CashierTexts::UnusableKeyFile(QString::fromLocal8Bit(path));
}

QString KeyFileNotCreated(const QByteArray& path, int error) {
    return CashierTexts::KeyFileNotCreated(QString::fromLocal8Bit(path),
                                           QString::fromStdString(SystemReason(error)));
}

// Opens the key folder; a link, or a folder of another user's, is not used (errno EPERM).
FileDescriptor OpenKeyFolder(const QByteArray& folder) {
    FileDescriptor fd(open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (fd.get() >= 0 && (fstat(fd.get(), &status) != 0 || status.st_uid != geteuid())) {
        errno = EPERM;
        return FileDescriptor(-1);
    }
    return fd;
}

KeyAnswer ReadKeyFile(const QByteArray& folder, unsigned char* key) {
    const QByteArray path = folder + '/' + KeyFileName;
    const FileDescriptor folderFd = OpenKeyFolder(folder);
    // Only a missing folder counts as no key, which lets FileKey create one; other failures stop
    // it from writing there.
    if (folderFd.get() < 0)
        return errno == ENOENT ? Absent() : Unavailable(UnusableKeyFile(folder));
    // Non-blocking, so that a FIFO in its place cannot hang the program.
    const FileDescriptor fd(
        openat(folderFd.get(), KeyFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return errno == ENOENT ? Absent() : Unavailable(UnusableKeyFile(path));
    struct stat status {};
    // The open descriptor is checked, not the path, so the file that passes is the file that is
    // read. Mode 0600 & 077 is 0 and passes; 0640 & 077 is 040 and is refused.
    if (fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid() ||
        (status.st_mode & 077) != 0 || status.st_size != static_cast<off_t>(KeySize))
        return Unavailable(UnusableKeyFile(path));
    if (!ReadAll(fd.get(), key, KeySize))
        return Unavailable(UnusableKeyFile(path));
    return Found();
}

// Creates each missing folder of `path` with mode 0700, as the XDG base directory rules ask.
bool MakeFolders(const QByteArray& path) {
    // For /home/u/.local/share the loop makes /home, /home/u and /home/u/.local, and the last
    // mkdir makes the full path; EEXIST counts as success at each step. Starting at index 1 skips
    // the leading slash.
    for (qsizetype slash = path.indexOf('/', 1); slash != -1; slash = path.indexOf('/', slash + 1))
        if (mkdir(path.left(slash).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    return mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

// The key is written whole under a temporary name and then linked to its name, which never
// replaces an existing file: a reader sees no key or the whole key.
KeyAnswer CreateKeyFile(const QByteArray& folder) {
    const QByteArray path = folder + '/' + KeyFileName;
    const qsizetype parentEnd = folder.lastIndexOf('/');
    if (!MakeFolders(folder.left(parentEnd)))
        return Unavailable(KeyFileNotCreated(folder.left(parentEnd), errno));
    const bool madeFolder = mkdir(folder.constData(), 0700) == 0;
    if (!madeFolder && errno != EEXIST)
        return Unavailable(KeyFileNotCreated(folder, errno));
    const FileDescriptor folderFd = OpenKeyFolder(folder);
    if (folderFd.get() < 0)
        return Unavailable(UnusableKeyFile(folder));
    // The umask reduces mkdir's mode, so a new folder gets its mode set outright; a folder that
    // already existed keeps the mode it has.
    if (madeFolder && fchmod(folderFd.get(), 0700) != 0)
        return Unavailable(KeyFileNotCreated(folder, errno));

    unsigned char suffix[6];
    randombytes_buf(suffix, sizeof suffix);
    const QByteArray temporary =
        QByteArray(KeyFileName) + ".new-" +
        QByteArray::fromRawData(reinterpret_cast<char*>(suffix), sizeof suffix).toHex();
    KeyBuffer fresh;
    randombytes_buf(fresh.bytes, KeySize);
    {
        const FileDescriptor fd(openat(folderFd.get(), temporary.constData(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0)
            return Unavailable(KeyFileNotCreated(path, errno));
        // The umask may have taken away the owner's own bits.
        if (fchmod(fd.get(), 0600) != 0 || !WriteAll(fd.get(), fresh.bytes, KeySize) ||
            fsync(fd.get()) != 0) {
            const int failure = errno;
            unlinkat(folderFd.get(), temporary.constData(), 0);
            return Unavailable(KeyFileNotCreated(path, failure));
        }
    }
    const bool linked =
        linkat(folderFd.get(), temporary.constData(), folderFd.get(), KeyFileName, 0) == 0;
    // Saved first, since unlinkat may overwrite errno. Removing the temporary name leaves a linked
    // key in place under its own name.
    const int failure = errno;
    unlinkat(folderFd.get(), temporary.constData(), 0);
    // Another process may have made its key first; that one then stands.
    if (!linked && failure != EEXIST)
        return Unavailable(KeyFileNotCreated(path, failure));
    // Found here means that a key file exists, perhaps another process's; the caller's buffer is
    // filled by the read that follows in FileKey.
    return Found();
}

} // namespace

KeyAnswer FileKey(bool create, unsigned char* key) {
    const QByteArray dataHome = DataHome();
    if (dataHome.isEmpty())
        return Unavailable(KeyFileNotCreated("$XDG_DATA_HOME", ENOENT));
    const QByteArray folder = dataHome + '/' + KeyFolderName;
    const KeyAnswer existing = ReadKeyFile(folder, key);
    if (existing.status != KeyStatus::Absent || !create)
        return existing;
    const KeyAnswer created = CreateKeyFile(folder);
    if (created.status != KeyStatus::Found)
        return created;
    // Reading back gives the key that stands under the name, whichever process made it; sealing
    // with a key that lost the race would leave blobs that the stored key cannot open.
    const KeyAnswer readBack = ReadKeyFile(folder, key);
    if (readBack.status == KeyStatus::Absent)
        return Unavailable(KeyFileNotCreated(folder + '/' + KeyFileName, ENOENT));
    return readBack;
}

} // namespace sealing
