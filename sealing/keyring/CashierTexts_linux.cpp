/*
 * Puts the Secret Service store's failures into Turkish sentences for the cashier; each says that
 * the password was not kept, and callers supply the folder, reason, seconds or message.
 */
#include "sealing/keyring/CashierTexts_linux.h"

namespace sealing::keyring::CashierTexts {

QString KeyringFolderRefuses(const QString& folder, const QString& reason) {
    // Both values are filled in by one call, so a percent sign and digit in the folder's name is
    // not taken for a placeholder.
    return QStringLiteral("Şifre saklanamadı: anahtarlık yeni kaydı %1 klasörüne yazamıyor (%2). "
                          "Sistem yöneticinize başvurun.")
        .arg(folder, reason);
}

QString BrokenKeyringKey() {
    return QStringLiteral("Anahtarlıktaki \"%1\" kaydı bozuk: şifre saklanamadı.")
        .arg(QString::fromUtf8(KeyLabel));
}

QString KeyringTimedOut(int seconds) {
    return QStringLiteral("Anahtarlık %1 saniye içinde yanıt vermedi: şifre saklanamadı. "
                          "Oturum anahtarlığını denetleyip yeniden deneyin.")
        .arg(seconds);
}

QString UnreachableKeyring(const QString& message) {
    return QStringLiteral("Anahtarlığa ulaşılamadı, şifre saklanamadı: %1").arg(message);
}

} // namespace sealing::keyring::CashierTexts
