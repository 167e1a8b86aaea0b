// Windows backend of the data-protection service: DPAPI bound to the current user account, never
// showing a dialog.
#include "platform/DataProtection.h"
#include "platform/RuntimeError.h"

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

} // namespace

QByteArray ProtectSecret(const QByteArray& plain) {
    if (!FitsBlob(plain))
        throw ERuntimeError(QStringLiteral("Şifre korunamadı: veri çok büyük."));
    DATA_BLOB in = Blob(plain);
    DATA_BLOB out{};
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        throw ERuntimeError(
            QStringLiteral("Şifre korunamadı (Windows hata kodu %1).").arg(GetLastError()));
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
