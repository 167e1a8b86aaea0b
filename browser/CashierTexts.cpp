/*
 * Fills run-time values, such as a time, a contact, a file name or a path, into the sentences
 * shown on screen. Each function builds its text from its arguments alone and keeps no state, so
 * callers may ask in any order. Clock times go through AtClockTime, so that the notices naming one
 * word it alike.
 */
#include "browser/CashierTexts.h"

#include "base/ClockTime.h"

#include <cmath>

namespace browser::CashierTexts {

// No case ending follows %1, so AtClockTime has to return a phrase that already reads as "at that
// time" in Turkish.
QString WaitingNotice(const QTime& nextTry) {
    return QString("Portala ulaşılamıyor. Program %1 kendiliğinden yeniden deneyecek.")
        .arg(AtClockTime(nextTry));
}

QString FormFailedNotice(const QString& contact) {
    return QString("Ödeme gönderilirken bağlantı kesildi. Ödeme portala ulaşmış olabilir: yeniden "
                   "denemeden önce arayıp ödemenin alınıp alınmadığını sorun: %1")
        .arg(contact);
}

QString FormDiedNotice(const QString& contact) {
    return QString("Gönderilen ödemenin sayfası beklenmedik biçimde kapandı. Ödeme portala ulaşmış "
                   "olabilir: yeniden denemeden önce arayıp ödemenin alınıp alınmadığını sorun: %1")
        .arg(contact);
}

QString ReloadQuestion(const QString& notice) {
    return QString(
               "%1\n\nÖdeme yeniden gönderilmez. Ödemeyi sorduysanız yeni bir sayfa açılsın mı?")
        .arg(notice);
}

QString CertificateNotice(const QString& contact) {
    return QString("Portalın kimliği doğrulanamadı, bu yüzden sayfa açılmadı. Bu bağlantı "
                   "kendiliğinden yeniden denenmez. Lütfen destek için arayın: %1")
        .arg(contact);
}

QString CertificateAgainNotice(const QTime& tried, const QString& contact) {
    return QString("Program portala %1 yeniden bağlanmayı denedi, ama portalın kimliği yine "
                   "doğrulanamadı, bu yüzden sayfa açılmadı. Bu bağlantı kendiliğinden yeniden "
                   "denenmez. Lütfen destek için arayın: %2")
        .arg(AtClockTime(tried), contact);
}

QString ZoomNote(double factor) {
    return QString("Yakınlaştırma: %%1").arg(std::lround(factor * 100));
}

QString PopupCapNote(int maxOpenPopups) {
    return QString("Yeni pencere açılmadı: aynı anda en çok %1 pencere açık olabilir. Açık "
                   "pencerelerden birini kapatıp yeniden deneyin.")
        .arg(maxOpenPopups);
}

QString TitleNaming(const QString& shown, const QString& applicationTitle) {
    return shown + " — " + applicationTitle;
}

QString PageBoxTitle(const QString& host) {
    return host.isEmpty() ? QString("Sayfa diyor ki") : host + " diyor ki";
}

QString DownloadSaved(const QString& name) {
    return QString("Dosya kaydedildi: %1").arg(name);
}

QString DownloadRefused(const QString& name) {
    return QString("Dosya kaydedilmedi: %1 portalın kendi sayfasından istenmedi.").arg(name);
}

// Both values go in with one arg call: with chained calls, a name that itself holds %2, such as
// "a%2.pdf", would get the reason written into it.
QString DownloadFailed(const QString& name, const QString& reason) {
    return QString("Dosya kaydedilemedi: %1 (%2).").arg(name, reason);
}

QString HelperProcessMissing(const QString& path) {
    return QString("Browser runtime not found: the helper process %1 is missing.").arg(path);
}

QString ResourceFileMissing(const QString& path) {
    return QString("Browser runtime not found: the resource file %1 is missing.").arg(path);
}

} // namespace browser::CashierTexts
