// Windows backend of the data-protection service: DPAPI bound to the current user account, never
// showing a dialog.
#include "base/RuntimeError.h"
#include "sealing/CashierTexts.h"
#include "sealing/DataProtection.h"

#include <windows.h>

#include <dpapi.h>

namespace {

DATA_BLOB Blob(const QByteArray& bytes) {
    return {static_cast<DWORD>(bytes.size()),
            reinterpret_cast<BYTE*>(const_cast<char*>(bytes.constData()))};
}

bool FitsBlob(const QByteArray& bytes) {
    return bytes.size() <= qsizetype(MAXDWORD);
}

// Every DPAPI blob starts with its version (1, a little-endian DWORD) and the GUID of the
// provider that made it, {df9d8cd0-1501-11d1-8c7a-00c04fc297eb}, as stored bytes.
constexpr char DpapiBlobHeader[] =
    "\x01\x00\x00\x00"
    "\xd0\x8c\x9d\xdf\x01\x15\xd1\x11\x8c\x7a\x00\xc0\x4f\xc2\x97\xeb";

} // namespace

QByteArray ProtectSecret(const QByteArray& plain) {
    if (!FitsBlob(plain))
        throw ERuntimeError(sealing::CashierTexts::NotSealedTooLarge);
    DATA_BLOB in = Blob(plain);
    DATA_BLOB out{};
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        throw ERuntimeError(sealing::CashierTexts::NotSealedWindowsError(GetLastError()));
    QByteArray sealed(reinterpret_cast<const char*>(out.pbData), qsizetype(out.cbData));
    LocalFree(out.pbData);
    return sealed;
}

std::optional<QByteArray> UnprotectSecret(const QByteArray& sealed) {
    if (sealed.isEmpty() || !FitsBlob(sealed))
        return std::nullopt;
    DATA_BLOB in = Blob(sealed);
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
        return std::nullopt;
    QByteArray plain(reinterpret_cast<const char*>(out.pbData), qsizetype(out.cbData));
    // DPAPI's copy of the plain bytes is ours to wipe before it goes back to the heap.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return plain;
}

bool LooksSealed(const QByteArray& stored) {
    return stored.startsWith(QByteArrayView(DpapiBlobHeader, sizeof DpapiBlobHeader - 1));
}
