#pragma once
#include <QString>

// Why the Secret Service could not keep or give the key, as the cashier reads it in the error
// box; and the key's label, as a keyring manager lists the item.
namespace sealing::keyring::CashierTexts {

inline constexpr char KeyLabel[] = "Kestrava Tahsilat şifre anahtarı";

inline const QString LockedKeyring =
    "Anahtarlık kilitli: şifre saklanamadı. Oturum anahtarlığını açıp yeniden deneyin.";
inline const QString NoDefaultKeyring = "Varsayılan anahtarlık yok: şifre saklanamadı. Oturum "
                                        "anahtarlığını oluşturup yeniden deneyin.";
// `reason` is the system's, in Turkish.
QString KeyringFolderRefuses(const QString& folder, const QString& reason);
QString BrokenKeyringKey();
QString KeyringTimedOut(int seconds);
// `message` is the keyring's or D-Bus's own, in their language.
QString UnreachableKeyring(const QString& message);

} // namespace sealing::keyring::CashierTexts
