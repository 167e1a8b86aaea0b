#pragma once
// What the Linux key stores answer, and the key's size.
#include "platform/SecureMemory.h"

#include <QString>

#include <sodium.h>

#include <cstddef>

namespace sealing {

constexpr size_t KeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;

// A key on the stack, wiped when it goes.
struct TKeyBuffer {
    unsigned char bytes[KeySize];
    const TWipeOnExit wipe{bytes, sizeof bytes};
};

enum class TKeyStatus { Found, Absent, Unavailable };

// What a store answered. The key itself goes into the caller's buffer.
struct TKeyAnswer {
    TKeyStatus status;
    QString reason; // for Unavailable: a message a person can act on
};

inline TKeyAnswer Found() {
    return {TKeyStatus::Found, {}};
}
inline TKeyAnswer Absent() {
    return {TKeyStatus::Absent, {}};
}
inline TKeyAnswer Unavailable(const QString& reason) {
    return {TKeyStatus::Unavailable, reason};
}

} // namespace sealing
