// Loads the keyring module once, from the program's library path (its RUNPATH: the build's library
// folder, or the package's private folder), and checks that it is whole and was built for this
// version.
#include "sealing/KeyringLook_linux.h"

#include "BuildSettings.h"
#include "base/FileDescriptor_linux.h"
#include "base/SystemReason_linux.h"
#include "sealing/CashierTexts.h"
#include "sealing/ModuleImage_linux.h"

#include <QByteArray>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

namespace sealing {

namespace {

struct KeyringModule {
    KeyringLookFunction look = nullptr;
    QString problem; // why there is no module, when look is null
};

// The folders the program's own libraries are looked for in, in the loader's order. dlopen with
// a bare name would search the caller's path, and under a sanitizer the caller is its runtime.
std::vector<QByteArray> ProgramLibraryPath() {
    std::vector<QByteArray> folders;
    void* program = dlopen(nullptr, RTLD_NOW);
    Dl_serinfo size;
    if (!program || dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0)
        return folders;
    std::vector<char> buffer(size.dls_size);
    auto* info = reinterpret_cast<Dl_serinfo*>(buffer.data());
    if (dlinfo(program, RTLD_DI_SERINFOSIZE, info) != 0 ||
        dlinfo(program, RTLD_DI_SERINFO, info) != 0)
        return folders;
    for (unsigned int i = 0; i < info->dls_cnt; ++i)
        folders.emplace_back(info->dls_serpath[i].dls_name);
    return folders;
}

// No module comes near this; a larger file is not copied into memory.
constexpr off_t MaxModuleSize = 64 * 1024 * 1024;

QString SystemError(const QString& what) {
    return QStringLiteral("%1: %2").arg(what, QString::fromStdString(SystemReason(errno)));
}

// The module copied into memory that nothing can change or cut any more, checked whole there:
// the loader maps it from that copy. A file checked and then loaded by its name could be replaced
// or cut in between, and a file cut while it is mapped faults all the same. Invalid, with the
// reason in `problem`, when the module cannot be used.
FileDescriptor CopyOfModule(const QByteArray& path, QString& problem) {
    const QString name = QString::fromLocal8Bit(path);
    const FileDescriptor file(open(path.constData(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (file.get() < 0 || fstat(file.get(), &status) != 0) {
        problem = SystemError(name);
        return FileDescriptor();
    }
    if (!S_ISREG(status.st_mode) || status.st_size > MaxModuleSize) {
        problem = CashierTexts::NotALibraryFile(name);
        return FileDescriptor();
    }
    FileDescriptor copy(memfd_create(KeyringModuleFile, MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (copy.get() < 0) {
        problem = SystemError(CashierTexts::ModuleNotCopied);
        return FileDescriptor();
    }
    off_t copied = 0;
    while (copied <= MaxModuleSize) {
        const ssize_t moved = sendfile(copy.get(), file.get(), nullptr, 1 << 20);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved < 0) {
            problem = SystemError(name);
            return FileDescriptor();
        }
        if (moved == 0)
            break;
        copied += moved;
    }
    const ModuleImage image = CheckModuleImage(copy.get(), copied);
    if (!image.problem.isEmpty()) {
        problem = CashierTexts::DamagedModule(name, image.problem);
        return FileDescriptor();
    }
    // What follows the loaded segments (debugging sections) need not stay in memory.
    if (ftruncate(copy.get(), image.loadedEnd) != 0 ||
        fcntl(copy.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) !=
            0) {
        problem = SystemError(CashierTexts::ModuleNotCopied);
        return FileDescriptor();
    }
    return copy;
}

KeyringModule LoadModule() {
    KeyringModule module;
    QByteArray path;
    for (const QByteArray& folder : ProgramLibraryPath()) {
        const QByteArray candidate = folder + '/' + KeyringModuleFile;
        if (access(candidate.constData(), F_OK) == 0) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty()) {
        module.problem = CashierTexts::NotOnLibraryPath(QString::fromLatin1(KeyringModuleFile));
        return module;
    }
    const FileDescriptor copy = CopyOfModule(path, module.problem);
    if (copy.get() < 0)
        return module;
    // Never unloaded: GLib's types, once registered, cannot go. The copy's descriptor may close
    // once it is loaded: the mappings keep the copy.
    const QByteArray copyPath = "/proc/self/fd/" + QByteArray::number(copy.get());
    void* handle = dlopen(copyPath.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        module.problem = QString::fromLocal8Bit(dlerror());
        return module;
    }
    const auto version =
        reinterpret_cast<KeyringVersionFunction>(dlsym(handle, KeyringVersionEntry));
    const auto look = reinterpret_cast<KeyringLookFunction>(dlsym(handle, KeyringLookEntry));
    if (!version || !look || qstrcmp(version(), KESTRAVA_VERSION) != 0) {
        module.problem = CashierTexts::OfAnotherVersion(QString::fromLatin1(KeyringModuleFile));
        return module;
    }
    module.look = look;
    return module;
}

} // namespace

KeyringLook LookInKeyring(bool create, unsigned char* key) {
    static std::once_flag loaded;
    static KeyringModule module;
    std::call_once(loaded, [] { module = LoadModule(); });
    KeyringLook look;
    if (module.look)
        module.look(create, key, &look);
    else
        // Not "no keyring": the key may well be there, and a key file must not take its place.
        look.answer = Unavailable(CashierTexts::KeyringModuleNotLoaded(module.problem));
    return look;
}

} // namespace sealing
