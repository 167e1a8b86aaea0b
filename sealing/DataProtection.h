#pragma once
#include <QByteArray>
#include <optional>

// The per-user data-protection service: only the same user account on the same machine can
// unseal what it sealed.
//
// Linux: a per-user 256-bit key kept in the Secret Service (or, only when no Secret Service is
// reachable at all, in an owner-only key file in the user's data folder); blobs are sealed with
// libsodium's AEAD, carry a version byte, and are bound to the user and the machine. A locked
// keyring gives no key: it is never unlocked, and no key is created or replaced in its place.
// Windows: DPAPI for the current user, with no UI.

// Seals plain bytes. Raises ERuntimeError with a message a person can act on when no key can be
// had (for example, the keyring is locked).
QByteArray ProtectSecret(const QByteArray& plain);

// Unseals bytes sealed by ProtectSecret for this user on this machine; nothing when it refuses
// them (not a sealed blob, another user, machine or key, tampered, truncated, or no key).
std::optional<QByteArray> UnprotectSecret(const QByteArray& sealed);

// Whether stored bytes have the form ProtectSecret gives them (Linux: the version byte and at
// least the blob's header and tag; Windows: DPAPI's blob header), whether or not they can be
// unsealed now: a value of that form that cannot be unsealed (a locked keyring, an unusable key
// file, another key) is no password to send. Needs no key and asks no store.
bool LooksSealed(const QByteArray& stored);
