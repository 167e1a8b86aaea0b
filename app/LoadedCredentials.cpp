#include "app/LoadedCredentials.h"

#include "credentials/CredentialsFile.h"
#include "platform/SecureMemory.h"

#include <future>

QString StoredUserName;
QString StoredPassword;

namespace {
std::future<TStoredCredentials> pendingRead;
}

void StartLoadingCredentials() {
    pendingRead = std::async(std::launch::async, ReadCredentials);
}

void AwaitLoadedCredentials() {
    if (!pendingRead.valid())
        return;
    // Moved, not copied: the password stays in the one buffer that is wiped at exit.
    TStoredCredentials stored = pendingRead.get();
    if (stored.present) {
        StoredUserName = std::move(stored.userName);
        StoredPassword = std::move(stored.password);
    }
}

void WipeLoadedCredentials() {
    // A read still running would otherwise set them again afterwards.
    if (pendingRead.valid()) {
        pendingRead.wait();
        TStoredCredentials unused = pendingRead.get();
        WipeString(unused.password);
    }
    WipeString(StoredUserName);
    WipeString(StoredPassword);
}
