#pragma once
// What the Linux key stores answer, and the key's size.
#include "base/SecureMemory.h"

#include <QString>

#include <sodium.h>

#include <cstddef>

namespace sealing {

constexpr size_t KeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;

// A key on the stack, wiped when it goes.
struct KeyBuffer {
    unsigned char bytes[KeySize];
    const WipeOnExit wipe{bytes, sizeof bytes};
};

enum class KeyStatus { Found, Absent, Unavailable };

// What a store answered. The key itself goes into the caller's buffer.
struct KeyAnswer {
    KeyStatus status;
    QString reason; // for Unavailable: a message a person can act on
};

inline KeyAnswer Found() {
    return {KeyStatus::Found, {}};
}
inline KeyAnswer Absent() {
    return {KeyStatus::Absent, {}};
}
inline KeyAnswer Unavailable(const QString& reason) {
    return {KeyStatus::Unavailable, reason};
}

} // namespace sealing
