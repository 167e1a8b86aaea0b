// A keyring module of another version, found before the program's own through LD_LIBRARY_PATH.
// Were it used, it would say that there is no Secret Service, and the sealing would make a key
// file.
#include "sealing/KeyringLook_linux.h"

extern "C" __attribute__((visibility("default"))) const char* kestrava_keyring_version() {
    return "0.0.0-another-version";
}

extern "C" __attribute__((visibility("default"))) void
kestrava_keyring_look(bool, unsigned char*, sealing::KeyringLook* look) {
    look->serviceAbsent = true;
}
