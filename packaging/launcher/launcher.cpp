// The menu's command: keeps a private copy of the installed program in the user's own folder
// and runs it from there.
//
// The program keeps its login (Bilgiler.ini) beside itself, and a package installs it where a
// cashier cannot write. So each user runs a copy of their own, in ~/.local/lib/kestrava-tahsilat/
// (0700), refreshed whenever the installed program differs. Every step works on file descriptors
// of folders already checked to be the user's, so no link or foreign folder planted on the way
// can redirect a write or the start.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

const char ProgramName[] = "kestrava-tahsilat";
const char Title[] = "Kestrava Tahsilat";

// A reason not to start, for the person in front of the screen.
struct LaunchError {
    QString message;
};

// The common reasons in Turkish: the launcher sets no locale, and a minimal system has no
// Turkish one, so the system's own text (English) only follows as a detail.
QString Reason(int error) {
    const QString system = QString::fromLocal8Bit(std::strerror(error));
    QString reason;
    switch (error) {
    case EROFS:
        reason = "dosya sistemi salt okunur";
        break;
    case ENOSPC:
    case EDQUOT:
        reason = "yer kalmadı";
        break;
    case EACCES:
    case EPERM:
        reason = "izin yok";
        break;
    case ENOENT:
        reason = "bulunamadı";
        break;
    default:
        reason = "beklenmeyen bir hata";
        break;
    }
    return QString("%1 (sistemin iletisi: %2)").arg(reason, system);
}

QString Path(const std::string& path) {
    return QString::fromLocal8Bit(path.c_str());
}

bool IsNoSpace(int error) {
    return error == ENOSPC || error == EDQUOT;
}

LaunchError NoSpace(const std::string& folder) {
    return {QString("Kestrava Tahsilat başlatılamadı: ev klasörünüzde yer kalmadı.\n\n"
                    "Programın size ait kopyası %1 içine yazılamadı. Yer açıp programı yeniden "
                    "başlatın.")
                .arg(Path(folder))};
}

LaunchError Unsafe(const std::string& path, const QString& why) {
    return {QString("Kestrava Tahsilat başlatılamadı: %1 güvenli değil (%2).\n\n"
                    "Program bu klasörde giriş bilgilerinizi saklar. Klasörü kaldırın ya da sistem "
                    "yöneticinize başvurun.")
                .arg(Path(path), why)};
}

LaunchError UnsafeHome(const std::string& path) {
    return {QString("Kestrava Tahsilat başlatılamadı: ev klasörünüz %1 güvenli değil (başkaları "
                    "da yazabiliyor).\n\n"
                    "Program ev klasörünüzde giriş bilgilerinizi saklar. Sistem yöneticinizden ev "
                    "klasörünüzün izinlerini düzeltmesini isteyin.")
                .arg(Path(path))};
}

LaunchError Failed(const std::string& path, int error) {
    return {QString("Kestrava Tahsilat başlatılamadı: %1: %2").arg(Path(path), Reason(error))};
}

// Advice for the home itself: it is not the cashier's to remove.
LaunchError ForeignHome(const std::string& path) {
    return {QString("Kestrava Tahsilat başlatılamadı: ev klasörü olarak verilen %1 başka bir "
                    "kullanıcıya ait.\n\n"
                    "HOME değişkeni kendi ev klasörünüzü göstermiyor. Programı kendi "
                    "oturumunuzdan başlatın ya da sistem yöneticinize başvurun; bu klasöre "
                    "dokunmayın.")
                .arg(Path(path))};
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0)
            close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// The installed program lives at ../lib/kestrava-tahsilat/ from this launcher.
std::string InstalledProgram() {
    std::array<char, PATH_MAX> self{};
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0)
        throw Failed("/proc/self/exe", errno);
    std::string bin(self.data(), static_cast<size_t>(length));
    bin.erase(bin.rfind('/'));
    return bin.substr(0, bin.rfind('/')) + "/lib/kestrava-tahsilat/" + ProgramName;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    const passwd* entry = getpwuid(getuid());
    if (!entry || !entry->pw_dir || entry->pw_dir[0] != '/')
        throw LaunchError{"Kestrava Tahsilat başlatılamadı: ev klasörünüz bulunamadı."};
    return entry->pw_dir;
}

// A folder on the way to the private one may be the user's or root's, and writable by no one
// else: otherwise someone else could swap what lies below it.
void CheckOnTheWay(int fd, const std::string& path) {
    struct stat status {};
    if (fstat(fd, &status) != 0)
        throw Failed(path, errno);
    if (status.st_uid != getuid() && status.st_uid != 0)
        throw Unsafe(path, "başka bir kullanıcıya ait");
    if (status.st_mode & (S_IWGRP | S_IWOTH))
        throw Unsafe(path, "başkaları da yazabiliyor");
}

// Opens (making it when missing) the folder name inside parent, never through a link.
Fd OpenOrMakeFolder(int parent, const std::string& name, const std::string& path) {
    if (mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
        throw IsNoSpace(errno) ? NoSpace(path) : Failed(path, errno);
    Fd folder(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            throw Unsafe(path, "bir klasör değil, bir bağlantı ya da dosya");
        throw Failed(path, errno);
    }
    return folder;
}

struct PrivateFolder {
    Fd fd;
    std::string path;
};

PrivateFolder OpenPrivateFolder() {
    std::string path = HomeFolder();
    Fd folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat home {};
    if (folder.get() < 0) {
        const int error = errno;
        if (error == EACCES && stat(path.c_str(), &home) == 0 && home.st_uid != getuid() &&
            home.st_uid != 0)
            throw ForeignHome(path);
        throw Failed(path, error);
    }
    if (fstat(folder.get(), &home) != 0)
        throw Failed(path, errno);
    if (home.st_uid != getuid() && home.st_uid != 0)
        throw ForeignHome(path);
    if (home.st_mode & (S_IWGRP | S_IWOTH))
        throw UnsafeHome(path);
    for (const char* name : {".local", "lib"}) {
        path += std::string("/") + name;
        folder = OpenOrMakeFolder(folder.get(), name, path);
        CheckOnTheWay(folder.get(), path);
    }
    path += std::string("/") + ProgramName;
    folder = OpenOrMakeFolder(folder.get(), ProgramName, path);
    struct stat status {};
    if (fstat(folder.get(), &status) != 0)
        throw Failed(path, errno);
    if (status.st_uid != getuid())
        throw Unsafe(path, "başka bir kullanıcıya ait");
    // Nobody else may read the login kept here.
    if ((status.st_mode & 07777) != 0700 && fchmod(folder.get(), 0700) != 0)
        throw Failed(path, errno);
    return {std::move(folder), path};
}

bool ReadFully(int fd, char* buffer, size_t size) {
    while (size > 0) {
        const ssize_t got = read(fd, buffer, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        buffer += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

// True when the copy is this user's own executable file with the installed program's bytes.
bool IsCurrentCopy(int folder, int installed, off_t installedSize) {
    Fd copy(openat(folder, ProgramName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (copy.get() < 0 || fstat(copy.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != getuid() || (status.st_mode & 07777) != 0700 ||
        status.st_size != installedSize)
        return false;
    std::vector<char> ours(1 << 16), theirs(1 << 16);
    if (lseek(installed, 0, SEEK_SET) != 0)
        return false;
    for (off_t left = installedSize; left > 0;) {
        const size_t chunk = static_cast<size_t>(std::min<off_t>(left, ours.size()));
        if (!ReadFully(copy.get(), ours.data(), chunk) ||
            !ReadFully(installed, theirs.data(), chunk) ||
            std::memcmp(ours.data(), theirs.data(), chunk) != 0)
            return false;
        left -= static_cast<off_t>(chunk);
    }
    return true;
}

void WriteFully(int fd, const char* buffer, size_t size) {
    while (size > 0) {
        const ssize_t put = write(fd, buffer, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            throw errno;
        buffer += put;
        size -= static_cast<size_t>(put);
    }
}

// A new file beside the copy, filled, flushed and renamed over it: a start that runs at the same
// time, or a crash, sees either the whole old copy or the whole new one.
void ReplaceCopy(const PrivateFolder& folder, int installed, const std::string& installedPath) {
    std::string temporary;
    Fd file;
    for (unsigned attempt = 0; file.get() < 0; ++attempt) {
        temporary = "." + std::string(ProgramName) + "." + std::to_string(getpid()) + "." +
                    std::to_string(attempt);
        file = Fd(openat(folder.fd.get(), temporary.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
        if (file.get() < 0 && (errno != EEXIST || attempt > 100))
            throw IsNoSpace(errno) ? NoSpace(folder.path) : Failed(folder.path, errno);
    }
    try {
        if (lseek(installed, 0, SEEK_SET) != 0)
            throw errno;
        std::vector<char> buffer(1 << 16);
        while (true) {
            const ssize_t got = read(installed, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw Failed(installedPath, errno);
            if (got == 0)
                break;
            WriteFully(file.get(), buffer.data(), static_cast<size_t>(got));
        }
        if (fchmod(file.get(), 0700) != 0 || fsync(file.get()) != 0)
            throw errno;
        if (renameat(folder.fd.get(), temporary.c_str(), folder.fd.get(), ProgramName) != 0)
            throw errno;
    } catch (int error) {
        unlinkat(folder.fd.get(), temporary.c_str(), 0);
        throw IsNoSpace(error) ? NoSpace(folder.path) : Failed(folder.path, error);
    } catch (...) {
        unlinkat(folder.fd.get(), temporary.c_str(), 0);
        throw;
    }
}

LaunchError NoExec(const std::string& folder) {
    return {QString("Kestrava Tahsilat başlatılamadı: ev klasörünüzden program çalıştırılamıyor "
                    "(klasör \"noexec\" ile bağlanmış).\n\n"
                    "Program her kullanıcı için kendi kopyasını %1 içinde çalıştırır. Sistem "
                    "yöneticinizden ev klasörünü program çalıştırılabilir biçimde bağlamasını "
                    "isteyin.")
                .arg(Path(folder))};
}

[[noreturn]] void RunCopy(const PrivateFolder& folder, char* argv[]) {
    struct statvfs volume {};
    if (fstatvfs(folder.fd.get(), &volume) == 0 && (volume.f_flag & ST_NOEXEC))
        throw NoExec(folder.path);
    std::string copy = folder.path + "/" + ProgramName;
    std::vector<char*> arguments{copy.data()};
    for (char** argument = argv + 1; *argument; ++argument)
        arguments.push_back(*argument);
    arguments.push_back(nullptr);
    // By path: every folder on it is the user's or root's and writable by no one else, so only
    // the user could change what it names.
    execv(copy.c_str(), arguments.data());
    throw errno == EACCES ? NoExec(folder.path) : Failed(copy, errno);
}

void Launch(char* argv[]) {
    const std::string installedPath = InstalledProgram();
    Fd installed(open(installedPath.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (installed.get() < 0 || fstat(installed.get(), &status) != 0)
        throw LaunchError{QString("Kestrava Tahsilat kurulumu eksik: %1 açılamadı (%2).")
                              .arg(Path(installedPath), Reason(errno))};
    const PrivateFolder folder = OpenPrivateFolder();
    if (!IsCurrentCopy(folder.fd.get(), installed.get(), status.st_size))
        ReplaceCopy(folder, installed.get(), installedPath);
    RunCopy(folder, argv);
}

// Shown in a box on a desktop; a start without one (a terminal, a test) gets it on stderr.
void Show(const LaunchError& error, int argc, char* argv[]) {
    std::fprintf(stderr, "%s: %s\n", ProgramName, error.message.toLocal8Bit().constData());
    // An empty DISPLAY names no display: Qt would abort on it.
    const auto isSet = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY"))
        return;
    QApplication application(argc, argv);
    QMessageBox box(QMessageBox::Critical, Title, error.message, QMessageBox::Ok);
    box.setObjectName("LaunchError");
    box.button(QMessageBox::Ok)->setText("Tamam");
    box.exec();
}

} // namespace

int main(int argc, char* argv[]) {
    try {
        Launch(argv);
    } catch (const LaunchError& error) {
        Show(error, argc, argv);
    }
    return 1;
}
