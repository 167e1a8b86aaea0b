#include "app/BackgroundSave.h"

#include "base/SecureMemory.h"
#include "credentials/CredentialsFile.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <mutex>
#include <thread>
#include <utility>

namespace {

struct Saver {
    std::thread thread;
    ~Saver() {
        if (thread.joinable())
            thread.join();
    }
} saver;
// What runs once the save has ended; touched on the main thread only.
std::function<void(std::exception_ptr)> pendingEnded;
// Whether the application object still takes the save's arrival; cleared when it goes.
std::mutex arrivalMutex;
bool arrivalTaken = false;

void JoinSaver() {
    if (saver.thread.joinable())
        saver.thread.join();
}

// Runs in the application object's destructor, before anything the worker uses is gone.
void AwaitSaveAtExit() {
    {
        const std::lock_guard lock(arrivalMutex);
        arrivalTaken = false;
    }
    JoinSaver();
}

void SaveArrived(std::exception_ptr error) {
    // The worker has posted this as its last act.
    JoinSaver();
    const auto ended = std::exchange(pendingEnded, nullptr);
    if (ended)
        ended(error);
}

} // namespace

void StartBackgroundSave(const QString& filePath, const QString& userName, QString&& password,
                         std::function<void(std::exception_ptr error)> ended) {
    static std::once_flag awaitedAtExit;
    std::call_once(awaitedAtExit, [] { qAddPostRoutine(AwaitSaveAtExit); });
    JoinSaver();
    pendingEnded = std::move(ended);
    {
        const std::lock_guard lock(arrivalMutex);
        arrivalTaken = true;
    }
    saver.thread = std::thread([filePath, userName, password = std::move(password)]() mutable {
        std::exception_ptr error;
        try {
            const WipeOnExit wipePassword(password);
            WriteCredentialsTo(filePath, userName, password);
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard lock(arrivalMutex);
        if (arrivalTaken)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [error] { SaveArrived(error); },
                Qt::QueuedConnection);
    });
}
