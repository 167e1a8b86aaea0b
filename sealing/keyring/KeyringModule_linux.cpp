// The keyring module's entry: the one door into the Secret Service code, which links libsecret.
#include "sealing/keyring/SecretServiceKey_linux.h" // GIO's headers before Qt's

#include "BuildSettings.h"
#include "sealing/KeyringLook_linux.h"

using namespace sealing;

extern "C" __attribute__((visibility("default"))) const char* kestrava_keyring_version() {
    return KESTRAVA_VERSION;
}

extern "C" __attribute__((visibility("default"))) void
kestrava_keyring_look(bool create, unsigned char* key, KeyringLook* look) {
    // A keyring that stops answering costs the bound, then reads as unavailable.
    const CallBound bound(SecretServiceBound);
    GErrorPtr error;
    GObjectPtr<GDBusConnection> bus;
    switch (FindSecretService(bus, bound, error)) {
    case SecretServiceReach::Reachable:
        look->answer = KeyringKey(create, key, bound);
        break;
    case SecretServiceReach::Absent:
        look->serviceAbsent = true;
        break;
    case SecretServiceReach::Unknown:
        look->answer = Unavailable(UnreachableKeyring(error.get()));
        break;
    }
}
