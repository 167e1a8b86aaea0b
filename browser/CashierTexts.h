#pragma once
#include <QString>
#include <QTime>

// What the browser's own widgets say to the cashier about a page: the recovery's bar and cover,
// the question before a failed payment's page is reloaded, the zoom's note and the popup cap's.
namespace browser::CashierTexts {

// The portal cannot be reached: when the next try comes, by the cashier's clock, so that the bar
// stays as it is (and nothing is drawn) until that try.
QString WaitingNotice(const QTime& nextTry);
inline const QString TryingNotice = "Portala ulaşılamıyor. Program yeniden deniyor…";
inline const QString TryNow = "Şimdi dene";

// A form's page failed or died: the portal may have taken the payment, and whom to call (the
// portal's transaction lists are among the pages the program keeps the cashier away from).
QString FormFailedNotice(const QString& contact);
QString FormDiedNotice(const QString& contact);
// Asked when the cashier reloads such a page, under its notice's text.
inline const QString ReloadQuestionTitle = "Sayfayı yeniliyorsunuz";
QString ReloadQuestion(const QString& notice);
inline const QString StayOnPage = "Bu sayfada kal";

// The portal's certificate was refused: never tried again by itself; after the bar's button, the
// same failure again, with the time it was tried.
QString CertificateNotice(const QString& contact);
QString CertificateAgainNotice(const QTime& tried, const QString& contact);

// Over a page whose render process died, until it is back.
inline const QString Reloading = "Sayfa yeniden yükleniyor…";

// As the zoom level changes: "Yakınlaştırma: %125".
QString ZoomNote(double factor);

// In the window whose page asked for a popup past the cap.
QString PopupCapNote(int maxOpenPopups);

} // namespace browser::CashierTexts
