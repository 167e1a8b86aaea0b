// Linux backend of the data-protection service: a per-user key from one of two stores seals and
// unseals the blobs. Only ProtectSecret creates a key.

#include "base/RuntimeError.h"
#include "sealing/CashierTexts.h"
#include "sealing/DataProtection.h"
#include "sealing/DataProtectionTesting.h"
#include "sealing/KeyCache_linux.h"
#include "sealing/KeyFile_linux.h"
#include "sealing/KeyringLook_linux.h"
#include "sealing/SealedBlob_linux.h"

#include <sodium.h>

using namespace sealing;

namespace {

// The user's key, from the cache or from its store; `create` makes one when the store is open
// and holds none. Call with the cache's mutex held.
const unsigned char* SealingKey(bool create, QString& reason) {
    KeyCache& cache = TheKeyCache();
    if (cache.valid)
        return cache.key;
    if (!cache.key)
        cache.key = static_cast<unsigned char*>(sodium_malloc(KeySize));
    if (!cache.key) {
        reason = CashierTexts::NoMemoryForKey;
        return nullptr;
    }

    const KeyringLook look = LookInKeyring(create, cache.key);
    const KeyAnswer answer = look.serviceAbsent ? FileKey(create, cache.key) : look.answer;
    if (answer.status != KeyStatus::Found) {
        sodium_memzero(cache.key, KeySize);
        reason = answer.status == KeyStatus::Absent ? QString() : answer.reason;
        return nullptr;
    }
    cache.valid = true;
    return cache.key;
}

} // namespace

QByteArray ProtectSecret(const QByteArray& plain) {
    if (!SodiumReady())
        throw ERuntimeError(CashierTexts::CryptoLibraryNotStarted);
    KeyCache& cache = TheKeyCache();
    const std::lock_guard lock(cache.mutex);
    QString reason;
    const unsigned char* key = SealingKey(true, reason);
    if (!key)
        throw ERuntimeError(reason.isEmpty() ? CashierTexts::NoKey : reason);
    return Seal(plain, key, AssociatedData());
}

std::optional<QByteArray> UnprotectSecret(const QByteArray& sealed) {
    // Refused before any keyring round trip: most refused values are simply not ours.
    if (!LooksSealedBlob(sealed) || !SodiumReady())
        return std::nullopt;
    KeyCache& cache = TheKeyCache();
    const std::lock_guard lock(cache.mutex);
    QString reason;
    const unsigned char* key = SealingKey(false, reason);
    if (!key)
        return std::nullopt;
    return Unseal(sealed, key, AssociatedData());
}

bool LooksSealed(const QByteArray& stored) {
    return LooksSealedBlob(stored);
}

void ForgetSealingKey() {
    KeyCache& cache = TheKeyCache();
    const std::lock_guard lock(cache.mutex);
    if (cache.key)
        sodium_memzero(cache.key, KeySize);
    cache.valid = false;
}
