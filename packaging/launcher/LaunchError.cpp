/*
 * Makes the LaunchError values that stop a start, with their Turkish wording written in place.
 * Path and Reason first convert the file name's bytes and the errno value to QString, then arg
 * puts them into the text. The functions return the error and leave the throwing to the caller.
 */
#include "launcher/LaunchError.h"

#include "base/SystemReason_linux.h"

#include <cerrno>

namespace launcher {

namespace {

QString Reason(int error) {
    return QString::fromStdString(SystemReason(error));
}

QString Path(const std::string& path) {
    return QString::fromLocal8Bit(path.c_str());
}

} // namespace

// One arg call with both values keeps a "%2" inside the path from being taken for the reason's
// place.
LaunchError Failed(const std::string& path, int error) {
    return {QString("Kestrava Tahsilat başlatılamadı: %1: %2").arg(Path(path), Reason(error))};
}

// ENOSPC and EDQUOT (quota used up) lead to the advice to free space; another error, such as
// EACCES, is reported with its reason.
LaunchError FailedToWrite(const std::string& folder, int error) {
    return error == ENOSPC || error == EDQUOT ? NoSpace(folder) : Failed(folder, error);
}

// The literals are joined without a separator, so a line that ends in mid-sentence needs its
// closing space.
LaunchError NoSpace(const std::string& folder) {
    return {QString("Kestrava Tahsilat başlatılamadı: ev klasörünüzde yer kalmadı.\n\n"
                    "Programın size ait kopyası %1 içine yazılamadı. Yer açıp programı yeniden "
                    "başlatın.")
                .arg(Path(folder))};
}

// The advice includes removing the folder, so this must not be used for the home itself.
LaunchError Unsafe(const std::string& path, const QString& why) {
    return {QString("Kestrava Tahsilat başlatılamadı: %1 güvenli değil (%2).\n\n"
                    "Program bu klasörde giriş bilgilerinizi saklar. Klasörü kaldırın ya da sistem "
                    "yöneticinize başvurun.")
                .arg(Path(path), why)};
}

// Sends the user to the administrator to correct the permissions, and does not suggest removing
// anything.
LaunchError UnsafeHome(const std::string& path) {
    return {QString("Kestrava Tahsilat başlatılamadı: ev klasörünüz %1 güvenli değil (başkaları "
                    "da yazabiliyor).\n\n"
                    "Program ev klasörünüzde giriş bilgilerinizi saklar. Sistem yöneticinizden ev "
                    "klasörünüzün izinlerini düzeltmesini isteyin.")
                .arg(Path(path))};
}

// The folder is someone else's, so the text points to HOME and asks the user to leave the folder
// alone.
LaunchError ForeignHome(const std::string& path) {
    return {QString("Kestrava Tahsilat başlatılamadı: ev klasörü olarak verilen %1 başka bir "
                    "kullanıcıya ait.\n\n"
                    "HOME değişkeni kendi ev klasörünüzü göstermiyor. Programı kendi "
                    "oturumunuzdan başlatın ya da sistem yöneticinize başvurun; bu klasöre "
                    "dokunmayın.")
                .arg(Path(path))};
}

// Takes no path, because no usable home was found to name.
LaunchError NoHome() {
    return {"Kestrava Tahsilat başlatılamadı: ev klasörünüz bulunamadı."};
}

LaunchError NoExec(const std::string& folder) {
    return {QString("Kestrava Tahsilat başlatılamadı: ev klasörünüzden program çalıştırılamıyor "
                    "(klasör \"noexec\" ile bağlanmış).\n\n"
                    "Program her kullanıcı için kendi kopyasını %1 içinde çalıştırır. Sistem "
                    "yöneticinizden ev klasörünü program çalıştırılabilir biçimde bağlamasını "
                    "isteyin.")
                .arg(Path(folder))};
}

// Speaks of an incomplete installation, not of the user's folders, so it fits only a failure to
// open the installed program.
LaunchError MissingInstallation(const std::string& path, int error) {
    return {QString("Kestrava Tahsilat kurulumu eksik: %1 açılamadı (%2).")
                .arg(Path(path), Reason(error))};
}

} // namespace launcher
