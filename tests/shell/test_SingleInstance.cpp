#include "shell/SingleInstance.h"

#include "base/RuntimeError.h"
#include "tests/support/ReadOnlyPath.h"
#include "tests/support/TemporaryFolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each test with a folder of its own; XDG_RUNTIME_DIR and HOME are given back after it.
class SingleInstanceTest : public TemporaryFolder {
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
        Restore("XDG_RUNTIME_DIR", savedRuntime_);
        Restore("HOME", savedHome_);
    }

    static void Restore(const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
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

    std::optional<std::string> savedRuntime_;
    std::optional<std::string> savedHome_;
};

// The folder falls back to ~/.kestrava-tahsilat without XDG_RUNTIME_DIR: a home that takes no
// new folder is told with the system's reason, in Turkish whatever the session's language (the
// test runs in the C locale, where the system's own texts are English).
TEST_F(SingleInstanceTest, AHomeThatTakesNoFolderIsToldWhyInTurkish) {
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

// A later start hands the activation token the desktop gave it (XDG_ACTIVATION_TOKEN) to the
// running one, which brings its window forward with it; a start without one, or with something
// that is no token, asks all the same, without a token.
TEST_F(SingleInstanceTest, ALaterStartHandsItsActivationTokenToTheFirst) {
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path()).constData(), 1);
    SingleInstance first;
    ASSERT_TRUE(first.Claim());
    std::vector<QByteArray> asked;
    QObject::connect(&first, &SingleInstance::ActivationRequested,
                     [&asked](const QByteArray& token) { asked.push_back(token); });

    struct Case {
        const char* token;
        QByteArray handed;
    };
    const Case cases[] = {
        {"kestrava-test-token_1", "kestrava-test-token_1"},
        {nullptr, ""},
        {"", ""},
        {"two words", ""},
    };
    std::vector<QByteArray> expected;
    for (const Case& start : cases) {
        if (start.token)
            setenv("XDG_ACTIVATION_TOKEN", start.token, 1);
        else
            unsetenv("XDG_ACTIVATION_TOKEN");
        std::atomic<int> claimed{-1};
        std::thread later([&claimed] {
            SingleInstance second;
            claimed = second.Claim() ? 1 : 0;
        });
        // The first one answers from its event loop; the deadline only ends a failed run.
        const QDeadlineTimer deadline(20000);
        while ((claimed < 0 || asked.size() <= expected.size()) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        later.join();
        EXPECT_EQ(claimed, 0) << "the later start ended at once";
        expected.push_back(start.handed);
    }
    unsetenv("XDG_ACTIVATION_TOKEN");
    // Once each, in order.
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, expected);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
