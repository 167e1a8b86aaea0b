#include "app/LoadedCredentials.h"

#include "platform/SecureMemory.h"

QString StoredUserName;
QString StoredPassword;

void WipeLoadedCredentials() {
    WipeString(StoredUserName);
    WipeString(StoredPassword);
}
