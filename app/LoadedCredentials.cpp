#include "app/LoadedCredentials.h"

#include "credentials/CredentialsFile.h"
#include "platform/Application.h"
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
    // A read that no page has taken yet is taken now, so that its password is wiped too; its
    // error, if any, has not been shown yet and is shown like any other.
    HandleExceptions(AwaitLoadedCredentials);
    WipeString(StoredUserName);
    WipeString(StoredPassword);
}
