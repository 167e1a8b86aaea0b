/*
 * Resolves a file name to the folder and bare name it ends at, and opens such a folder as a
 * descriptor the caller must close.
 */
#include "inifile/FinalPath_linux.h"

#include <QFile>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : path.left(slash + 1);
}

std::optional<FinalPath> Locate(const QString& fileName) {
    const QByteArray path = QFile::encodeName(fileName);
    FinalPath final;
    struct stat status {};
    // lstat examines the link itself, where stat would follow it; when it fails, as for a file not
    // yet created, the name is used as given.
    final.isLink = lstat(path.constData(), &status) == 0 && S_ISLNK(status.st_mode);
    QByteArray target = path;
    if (final.isLink) {
        char resolved[PATH_MAX];
        if (!realpath(path.constData(), resolved))
            return std::nullopt;
        target = resolved;
    }
    final.folder = FolderOf(target);
    // Without a slash, lastIndexOf gives -1 and mid(0) keeps everything: "a.ini" yields "." and
    // "a.ini".
    final.name = target.mid(target.lastIndexOf('/') + 1);
    return final;
}

int OpenFolder(const QByteArray& folder) {
    return open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}
