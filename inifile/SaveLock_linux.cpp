#include "inifile/SaveLock.h"

#include "inifile/FinalPath_linux.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

SaveLock::SaveLock(const QString& fileName) {
    // A link that leads nowhere: its own folder (the save refuses it anyway).
    const std::optional<FinalPath> final = Locate(fileName);
    const int fd = OpenFolder(final ? final->folder : FolderOf(QFile::encodeName(fileName)));
    if (fd < 0)
        return;
    handle_ = fd;
    const auto deadline = std::chrono::steady_clock::now() + SaveLockWait;
    std::chrono::milliseconds pause{1};
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            state_ = State::Held;
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            state_ = State::Unsupported;
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds{50});
    }
}

SaveLock::~SaveLock() {
    if (handle_ >= 0)
        close(int(handle_));
}
