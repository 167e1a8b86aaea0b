#pragma once
// The Secret Service store of the sealing key, used whenever the session bus has
// org.freedesktop.secrets or can start it: an item of the schema "org.kestrava.Tahsilat.SealingKey"
// (purpose = sealing-key) whose secret is the key in base64. If several exist, the oldest (then the
// lowest object path) is the key. A locked item or a locked default collection means "no key now",
// never "no key": nothing is created, nothing is unlocked, nothing prompts.
#include "sealing/keyring/CallBound_linux.h"
#include "sealing/keyring/GLibPointers_linux.h" // GIO's headers before Qt's

#include "sealing/SealingKey_linux.h"

namespace sealing {

// How long one look for the key in the Secret Service may take, all its calls together.
constexpr std::chrono::milliseconds SecretServiceBound{5000};

enum class SecretServiceReach { Reachable, Absent, Unknown };

// Whether the session bus has a Secret Service or can start one. The bus is asked directly, so
// that a failing keyring is never mistaken for an absent one. The caller keeps the connection
// while it talks to the service: libsecret then shares it instead of connecting again.
SecretServiceReach FindSecretService(GObjectPtr<GDBusConnection>& bus, const CallBound& bound,
                                     GErrorPtr& error);

// The key from the keyring into `key`; `create` stores a new one when the keyring is open and
// holds none.
KeyAnswer KeyringKey(bool create, unsigned char* key, const CallBound& bound);

// The answer to a failed call; for one that ran out of time, that the keyring did not answer.
QString UnreachableKeyring(const GError* error);

} // namespace sealing
