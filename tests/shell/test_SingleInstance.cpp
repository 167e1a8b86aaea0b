#include "shell/SingleInstance.h"

#include "base/RuntimeError.h"
#include "tests/support/ReadOnlyPath.h"
#include "tests/support/TemporaryFolder.h"

#include <QDir>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// The folder falls back to ~/.kestrava-tahsilat without XDG_RUNTIME_DIR: a home that takes no
// new folder is told with the system's reason, in Turkish whatever the session's language (the
// test runs in the C locale, where the system's own texts are English).
class SingleInstanceFolderTest : public TemporaryFolder {
protected:
    void SetUp() override {
        TemporaryFolder::SetUp();
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime)
            savedRuntime_ = runtime;
        const char* home = std::getenv("HOME");
        if (home)
            savedHome_ = home;
        unsetenv("XDG_RUNTIME_DIR");
    }
    void TearDown() override {
        if (!savedRuntime_.empty())
            setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
        if (!savedHome_.empty())
            setenv("HOME", savedHome_.c_str(), 1);
    }

    QString RefusalFor(const QString& home) {
        setenv("HOME", QFile::encodeName(home).constData(), 1);
        try {
            SingleInstance instance;
        } catch (const ERuntimeError& error) {
            return QString::fromUtf8(error.what());
        }
        return QString();
    }

    std::string savedRuntime_;
    std::string savedHome_;
};

TEST_F(SingleInstanceFolderTest, AHomeThatTakesNoFolderIsToldWhyInTurkish) {
    struct Case {
        const char* name;
        // Makes `home` refuse the folder; false when this user cannot.
        std::function<std::shared_ptr<void>(const QString& home)> plant;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", [](const QString&) { return std::make_shared<int>(); }, "bulunamadı"},
        {"not the user's to write",
         [](const QString& home) {
             QDir().mkpath(home);
             auto readOnly = std::make_shared<ReadOnlyPath>(home);
             return readOnly->Made() ? std::shared_ptr<void>(readOnly) : nullptr;
         },
         "izin yok"},
        {"on a read-only file system",
         [](const QString& home) -> std::shared_ptr<void> {
             QDir().mkpath(home);
             const QByteArray path = QFile::encodeName(home);
             if (geteuid() != 0 || mount("tmpfs", path.constData(), "tmpfs", MS_RDONLY, "") != 0)
                 return nullptr;
             return std::shared_ptr<void>(new int, [path](void* p) {
                 umount(path.constData());
                 delete static_cast<int*>(p);
             });
         },
         "dosya sistemi salt okunur"},
    };
    for (const Case& refusing : cases) {
        SCOPED_TRACE(refusing.name);
        const QString home = Path(refusing.name);
        const std::shared_ptr<void> planted = refusing.plant(home);
        if (!planted) {
            std::printf("skipped: %s (needs root)\n", refusing.name);
            continue;
        }
        EXPECT_EQ(RefusalFor(home), QString("Çalışma klasörü oluşturulamadı: %1 (%2)")
                                        .arg(home + "/.kestrava-tahsilat", refusing.reason));
    }
}

} // namespace
