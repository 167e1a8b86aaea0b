#include "sealing/keyring/KeyringFolder_linux.h"

#include "base/AllBytes_linux.h"
#include "base/DataHome_linux.h"
#include "base/FileDescriptor_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

namespace sealing {

namespace {

// About what a keyring file of a few items takes.
constexpr size_t ProbeSize = 16 * 1024;

} // namespace

QByteArray KeyringFolder() {
    // With no home known, the walk up below ends at the root.
    const QByteArray dataHome = DataHome();
    QByteArray folder = (dataHome.isEmpty() ? QByteArray("/.local/share") : dataHome) + "/keyrings";
    struct stat status {};
    while (folder.size() > 1 && stat(folder.constData(), &status) != 0)
        folder.truncate(qMax(folder.lastIndexOf('/'), qsizetype(1)));
    return folder;
}

int KeyringFolderRefusal(const QByteArray& folder) {
    struct statvfs system {};
    if (statvfs(folder.constData(), &system) != 0)
        return errno;
    if (system.f_flag & ST_RDONLY)
        return EROFS;
    // A file with no name, gone when closed: the one sure way to learn whether the folder takes
    // a file and its bytes (a full disk or a spent quota, permissions, a failing disk).
    const FileDescriptor probe(open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (probe.get() < 0)
        return errno == EOPNOTSUPP || errno == EISDIR ? 0 : errno;
    static const char zeros[ProbeSize] = {};
    if (!WriteAll(probe.get(), zeros, sizeof zeros) || fsync(probe.get()) != 0)
        return errno;
    return 0;
}

} // namespace sealing
