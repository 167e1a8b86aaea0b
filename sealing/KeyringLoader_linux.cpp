// Loads the keyring module once, from the program's library path (its RUNPATH: the build's library
// folder, or the package's private folder), and checks that it was built for this version.
#include "sealing/KeyringLook_linux.h"

#include "BuildSettings.h"

#include <QByteArray>

#include <dlfcn.h>
#include <unistd.h>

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
        module.problem = QStringLiteral("%1 programın kitaplık yolunda yok.")
                             .arg(QString::fromLatin1(KeyringModuleFile));
        return module;
    }
    // Never unloaded: GLib's types, once registered, cannot go.
    void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        module.problem = QString::fromLocal8Bit(dlerror());
        return module;
    }
    const auto version =
        reinterpret_cast<KeyringVersionFunction>(dlsym(handle, KeyringVersionEntry));
    const auto look = reinterpret_cast<KeyringLookFunction>(dlsym(handle, KeyringLookEntry));
    if (!version || !look || qstrcmp(version(), KESTRAVA_VERSION) != 0) {
        module.problem = QStringLiteral("%1 bu programın sürümüne ait değil.")
                             .arg(QString::fromLatin1(KeyringModuleFile));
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
        look.answer =
            Unavailable(QStringLiteral("Anahtarlık modülü yüklenemedi: şifre saklanamadı. (%1)")
                            .arg(module.problem));
    return look;
}

} // namespace sealing
