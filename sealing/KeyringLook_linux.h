#pragma once
// One look for the sealing key in the Secret Service, as the keyring module offers it. libsecret
// and GIO live in that module alone (libkestrava-keyring.so), loaded on the first look: the
// program's start does not load them, and so does not pay for them.
#include "sealing/SealingKey_linux.h"

namespace sealing {

// Absent: the session bus has no Secret Service and cannot start one (the key file is the store).
// Otherwise `answer` is the keyring's: the key in the caller's buffer, no key, or why not.
struct KeyringLook {
    bool serviceAbsent = false;
    KeyAnswer answer = Absent();
};

// The module's entry point and the version it was built for; a module of another version is not
// used.
constexpr char KeyringModuleFile[] = "libkestrava-keyring.so";
constexpr char KeyringLookEntry[] = "kestrava_keyring_look";
constexpr char KeyringVersionEntry[] = "kestrava_keyring_version";
using KeyringLookFunction = void (*)(bool create, unsigned char* key, KeyringLook* look);
using KeyringVersionFunction = const char* (*)();

// One look, all its calls within the Secret Service's time bound; `create` stores a new key when
// the keyring is open and holds none. A module that cannot be loaded reads as unavailable.
KeyringLook LookInKeyring(bool create, unsigned char* key);

} // namespace sealing
