/*
 * Seals bytes under a key and binds them to the associated data; unsealing needs the same key and
 * the same data. Seal and Unseal share one layout, version byte, nonce, then ciphertext with its
 * tag, so a change to the constants affects both and the blobs already stored. SodiumReady has to
 * have succeeded before either is called.
 */
#include "sealing/SealedBlob_linux.h"

#include <QFile>

#include <sodium.h>
#include <unistd.h>

namespace sealing {

namespace {

constexpr unsigned char BlobVersion = 0x01;
constexpr size_t NonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t TagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr size_t HeaderSize = 1 + NonceSize;
// 1 + 24 + 16 = 41 bytes: sealing empty input gives exactly this size, and 10 plain bytes give 51.
constexpr qsizetype MinSealedSize = HeaderSize + TagSize;

const unsigned char* Bytes(const QByteArray& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

QByteArray MachineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray id = file.readLine(4096).trimmed();
        if (!id.isEmpty())
            return id;
    }
    return {};
}

} // namespace

bool SodiumReady() {
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure; the first result is kept for the run.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool LooksSealedBlob(const QByteArray& sealed) {
    return sealed.size() >= MinSealedSize && Bytes(sealed)[0] == BlobVersion;
}

QByteArray Seal(const QByteArray& plain, const unsigned char* key,
                const QByteArray& associatedData) {
    QByteArray sealed(MinSealedSize + plain.size(), Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    out[0] = BlobVersion;
    unsigned char* nonce = out + 1;
    // Each call draws a fresh nonce, because repeating one under the same key would break the
    // encryption; equal plain bytes therefore give different blobs.
    randombytes_buf(nonce, NonceSize);
    unsigned long long sealedLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(out + HeaderSize, &sealedLength, Bytes(plain),
                                               plain.size(), Bytes(associatedData),
                                               associatedData.size(), nullptr, nonce, key);
    return sealed;
}

std::optional<QByteArray> Unseal(const QByteArray& sealed, const unsigned char* key,
                                 const QByteArray& associatedData) {
    if (!LooksSealedBlob(sealed))
        return std::nullopt;
    QByteArray plain(sealed.size() - MinSealedSize, Qt::Uninitialized);
    unsigned long long plainLength = 0;
    const unsigned char* in = Bytes(sealed);
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &plainLength, nullptr, in + HeaderSize,
            sealed.size() - HeaderSize, Bytes(associatedData), associatedData.size(), in + 1,
            key) != 0) {
        sodium_memzero(plain.data(), plain.size());
        return std::nullopt;
    }
    // An empty array here is a success, from a 41-byte blob; failure is nullopt.
    return plain;
}

QByteArray AssociatedData() {
    // The NUL separators keep the user id and the machine id from running together. Changing any
    // field makes existing blobs fail to unseal.
    return QByteArray("kestrava-tahsilat/1") + '\0' + QByteArray::number(getuid()) + '\0' +
           MachineId();
}

} // namespace sealing
