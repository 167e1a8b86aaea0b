#include "app/LoadedCredentials.h"

#include "base/SecureMemory.h"
#include "credentials/CredentialsFile.h"
#include "shell/ProcessHardening.h"
#include "ui/Application.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <future>
#include <thread>

QString StoredUserName;
QString StoredPassword;

namespace {
// Joined at exit at the latest, as a program that never wiped would otherwise end with the read
// still running.
struct Reader {
    std::thread thread;
    ~Reader() {
        if (thread.joinable())
            thread.join();
    }
} reader;
std::future<StoredCredentials> pendingRead;
// Each read's arrival carries its number: an arrival from a read replaced by a later one (a
// second FormCreate) takes nothing.
int readNumber = 0;

void JoinReader() {
    if (reader.thread.joinable())
        reader.thread.join();
}
} // namespace

void StartLoadingCredentials(std::function<void()> arrived) {
    // The engine's helpers have started by now (the window's browser is made first).
    KeepMemoryPrivate();
    AwaitLoadedCredentials();
    JoinReader();
    std::promise<StoredCredentials> promise;
    pendingRead = promise.get_future();
    const int number = ++readNumber;
    reader.thread =
        std::thread([promise = std::move(promise), arrived = std::move(arrived), number]() mutable {
            try {
                promise.set_value(ReadCredentials());
            } catch (...) {
                promise.set_exception(std::current_exception());
            }
            // The program joins the reader before its application object goes.
            QCoreApplication* application = QCoreApplication::instance();
            if (!application)
                return;
            QMetaObject::invokeMethod(
                application,
                [arrived = std::move(arrived), number] {
                    if (number == readNumber && pendingRead.valid())
                        arrived();
                },
                Qt::QueuedConnection);
        });
}

bool CredentialsLoaded() {
    return !pendingRead.valid();
}

void AwaitLoadedCredentials() {
    if (!pendingRead.valid())
        return;
    // Moved, not copied: the password stays in the one buffer that is wiped at exit.
    StoredCredentials stored = pendingRead.get();
    if (stored.present) {
        StoredUserName = std::move(stored.userName);
        StoredPassword = std::move(stored.password);
    }
}

void WipeLoadedCredentials() {
    // A read that no arrival has taken yet is taken now, so that its password is wiped too; its
    // error, if any, has not been shown yet and is shown like any other.
    HandleExceptions(AwaitLoadedCredentials);
    JoinReader();
    WipeString(StoredUserName);
    WipeString(StoredPassword);
}
