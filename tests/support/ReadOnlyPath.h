#pragma once
// A file or folder made read-only for this process while the object lives: a folder then takes no
// new file and loses none, a file takes no write. Root ignores permission bits, so for root the
// path is made immutable instead (this needs CAP_LINUX_IMMUTABLE and a file system with the flag,
// such as ext4).
#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

class ReadOnlyPath {
public:
    explicit ReadOnlyPath(const QString& path) : path_(QFile::encodeName(path)) {
        struct stat status {};
        if (::stat(path_.constData(), &status) != 0)
            return;
        mode_ = status.st_mode & 07777;
        if (::geteuid() != 0) {
            made_ = ::chmod(path_.constData(), S_ISDIR(status.st_mode) ? 0555 : 0444) == 0;
            return;
        }
        SetImmutable(true);
    }
    ~ReadOnlyPath() {
        if (!made_)
            return;
        if (::geteuid() != 0)
            ::chmod(path_.constData(), mode_);
        else
            SetImmutable(false);
    }
    ReadOnlyPath(const ReadOnlyPath&) = delete;
    ReadOnlyPath& operator=(const ReadOnlyPath&) = delete;
    bool Made() const { return made_; }

private:
    void SetImmutable(bool on) {
        const int fd = ::open(path_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            made_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 && on;
        }
        ::close(fd);
    }

    QByteArray path_;
    mode_t mode_ = 0;
    bool made_ = false;
};
