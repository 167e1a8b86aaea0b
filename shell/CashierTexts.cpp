/*
 * Builds the start-up messages from fixed Turkish sentences and the caller's paths and reasons;
 * nothing here touches a folder, lock or socket.
 */
#include "shell/CashierTexts.h"

namespace shell::CashierTexts {

QString FolderNotMade(const QString& folder, const QString& reason) {
    // Folder and reason go in together, so a "%2" within the folder's name stays as written.
    return QString("Çalışma klasörü oluşturulamadı: %1 (%2)").arg(folder, reason);
}

QString FolderNotSafe(const QString& folder) {
    return QString("Çalışma klasörü güvenli değil (başka bir kullanıcının ya da bir bağlantı): %1")
        .arg(folder);
}

QString LockNotWritten(const QString& lockFile) {
    return QString("Kilit dosyası yazılamadı: %1").arg(lockFile);
}

QString SocketNotOpened(const QString& socket, const QString& reason) {
    return QString("Yerel soket açılamadı: %1 (%2)").arg(socket, reason);
}

} // namespace shell::CashierTexts
