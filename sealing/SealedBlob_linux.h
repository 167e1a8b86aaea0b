#pragma once
// The sealed blob: 0x01 || 24-byte random nonce || XChaCha20-Poly1305 ciphertext and 16-byte tag
// (libsodium's crypto_aead_xchacha20poly1305_ietf). The associated data binds the blob to the user
// and the machine: "kestrava-tahsilat/1" NUL <getuid() in decimal> NUL <machine id>, where the
// machine id is the first line of /etc/machine-id, else of /var/lib/dbus/machine-id, else empty.
#include <QByteArray>

#include <optional>

namespace sealing {

bool SodiumReady();

// Has the blob's version byte and at least its header and tag.
bool LooksSealedBlob(const QByteArray& sealed);

QByteArray Seal(const QByteArray& plain, const unsigned char* key,
                const QByteArray& associatedData);
std::optional<QByteArray> Unseal(const QByteArray& sealed, const unsigned char* key,
                                 const QByteArray& associatedData);

// This user's and this machine's associated data.
QByteArray AssociatedData();

} // namespace sealing
