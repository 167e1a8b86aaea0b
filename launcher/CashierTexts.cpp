/*
 * Builds the Turkish sentences shown when the program cannot start, by putting an already
 * converted path, and in some a reason, into fixed text. Nothing is looked up or checked here:
 * LaunchError.cpp turns the errno value and the path bytes into QStrings first, then wraps the
 * result for throwing.
 */
#include "launcher/CashierTexts.h"

namespace launcher::CashierTexts {

// Both values go into one arg call, which fills %1 and %2 in a single pass. With two chained
// calls, a path that itself contains "%2" would take the reason in the wrong place.
QString Failed(const QString& path, const QString& reason) {
    return QString("Kestrava Tahsilat başlatılamadı: %1: %2").arg(path, reason);
}

QString NoSpace(const QString& folder) {
    return QString("Kestrava Tahsilat başlatılamadı: ev klasörünüzde yer kalmadı.\n\n"
                   "Programın size ait kopyası %1 içine yazılamadı. Yer açıp programı yeniden "
                   "başlatın.")
        .arg(folder);
}

// Advises removing the folder, so it suits only folders below the home; the home itself has
// UnsafeHome and ForeignHome.
QString Unsafe(const QString& path, const QString& why) {
    return QString("Kestrava Tahsilat başlatılamadı: %1 güvenli değil (%2).\n\n"
                   "Program bu klasörde giriş bilgilerinizi saklar. Klasörü kaldırın ya da sistem "
                   "yöneticinize başvurun.")
        .arg(path, why);
}

QString UnsafeHome(const QString& path) {
    return QString("Kestrava Tahsilat başlatılamadı: ev klasörünüz %1 güvenli değil (başkaları "
                   "da yazabiliyor).\n\n"
                   "Program ev klasörünüzde giriş bilgilerinizi saklar. Sistem yöneticinizden ev "
                   "klasörünüzün izinlerini düzeltmesini isteyin.")
        .arg(path);
}

QString ForeignHome(const QString& path) {
    return QString("Kestrava Tahsilat başlatılamadı: ev klasörü olarak verilen %1 başka bir "
                   "kullanıcıya ait.\n\n"
                   "HOME değişkeni kendi ev klasörünüzü göstermiyor. Programı kendi "
                   "oturumunuzdan başlatın ya da sistem yöneticinize başvurun; bu klasöre "
                   "dokunmayın.")
        .arg(path);
}

// The folder named is the private one, although the mount to be changed is the home's.
QString NoExec(const QString& folder) {
    return QString("Kestrava Tahsilat başlatılamadı: ev klasörünüzden program çalıştırılamıyor "
                   "(klasör \"noexec\" ile bağlanmış).\n\n"
                   "Program her kullanıcı için kendi kopyasını %1 içinde çalıştırır. Sistem "
                   "yöneticinizden ev klasörünü program çalıştırılabilir biçimde bağlamasını "
                   "isteyin.")
        .arg(folder);
}

QString MissingInstallation(const QString& path, const QString& reason) {
    return QString("Kestrava Tahsilat kurulumu eksik: %1 açılamadı (%2).").arg(path, reason);
}

} // namespace launcher::CashierTexts
