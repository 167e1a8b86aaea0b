#pragma once
#include <QString>
#include <QTime>

// What the browser's own widgets say to the cashier about a page, one section a widget.
namespace browser::CashierTexts {

// RecoveryBar. The portal cannot be reached: when the next try comes, by the cashier's clock, so
// that the bar stays as it is (and nothing is drawn) until that try.
QString WaitingNotice(const QTime& nextTry);
inline const QString TryingNotice = "Portala ulaşılamıyor. Program yeniden deniyor…";
inline const QString TryNow = "Şimdi dene";

// RecoveryBar. A form's page failed or died: the portal may have taken the payment, and whom to
// call (the portal's transaction lists are among the pages the program keeps the cashier away
// from).
QString FormFailedNotice(const QString& contact);
QString FormDiedNotice(const QString& contact);
// Asked when the cashier reloads such a page, under its notice's text.
inline const QString ReloadQuestionTitle = "Sayfayı yeniliyorsunuz";
QString ReloadQuestion(const QString& notice);
inline const QString StayOnPage = "Bu sayfada kal";

// RecoveryBar. The portal's certificate was refused: never tried again by itself; after the
// bar's button, the same failure again, with the time it was tried.
QString CertificateNotice(const QString& contact);
QString CertificateAgainNotice(const QTime& tried, const QString& contact);

// ReloadCover, over a page whose render process died, until it is back.
inline const QString Reloading = "Sayfa yeniden yükleniyor…";

// TransientNote, as the zoom level changes: "Yakınlaştırma: %125".
QString ZoomNote(double factor);

// PopupRoom, in the window whose page asked for a popup past the cap.
QString PopupCapNote(int maxOpenPopups);

// OriginBar, over a page that is not the portal's: whose it is not (the site follows), and its
// connection.
inline const QString ForeignSite = "Bu sayfa portala ait değil:";
inline const QString ConnectionSecure = "Bağlantı güvenli";
inline const QString ConnectionPlain = "Güvenli değil: bağlantı şifrelenmemiş";
inline const QString PageCertificateRefused = "Güvenli değil: sitenin sertifikası reddedildi";
inline const QString PartsCertificateRefused =
    "Güvenli değil: sayfanın bazı parçalarının sertifikası reddedildi";
// A window's title that names what it shows: "kasa.example.com — Kestrava Tahsilat".
QString TitleNaming(const QString& shown, const QString& applicationTitle);

// PageDialogs: the page's own boxes (alert, confirm, prompt), captioned with the site that opens
// them (their buttons are the framework's dialogs', ui::CashierTexts), and the way out offered to
// a page that opens them in a loop (Alt+E).
QString PageBoxTitle(const QString& host);
inline const QString BlockPageBoxes = "Bu sayfanın başka iletişim kutusu açmasını &engelle";
// PageDialogs: the browser's own question before a page that asks for it is left; the page has
// no say in its text.
inline const QString LeaveTitle = "Sayfadan ayrılıyorsunuz";
inline const QString LeaveQuestion =
    "Bu sayfadan ayrılmak istiyor musunuz? Yaptığınız değişiklikler kaydedilmemiş olabilir.";
inline const QString Leave = "Ayrıl";
inline const QString Stay = "Kal";

// LoadingSign, over a blank page: the main window's, and a popup's (which may show another site).
inline const QString PortalLoading = "Portal yükleniyor…";
inline const QString PageLoading = "Sayfa yükleniyor…";

// PagePrinting: the print dialog's title.
inline const QString PrintTitle = "Yazdır";

// BrowserPage: the titles of the file dialogs a page's file field opens.
inline const QString ChooseFileTitle = "Dosya seçin";
inline const QString ChooseFilesTitle = "Dosyaları seçin";
inline const QString ChooseFolderTitle = "Klasör seçin";
inline const QString SaveAsTitle = "Farklı kaydet";

// PageContextMenu: the page's own menu, in the program's words, not the engine's.
inline const QString Back = "Geri";
inline const QString Forward = "İleri";
inline const QString Reload = "Yenile";
inline const QString Cut = "Kes";
inline const QString Copy = "Kopyala";
inline const QString Paste = "Yapıştır";
inline const QString SelectAll = "Tümünü seç";

// DownloadNotice: a file a page offered, saved (under its name), refused or not saved (and why),
// and the notice's buttons.
QString DownloadSaved(const QString& name);
QString DownloadRefused(const QString& name);
QString DownloadFailed(const QString& name, const QString& reason);
inline const QString OpenFile = "Aç";
inline const QString CloseNotice = "Kapat";
// The name of a file whose offered name has nothing usable in it.
inline const QString DefaultDownloadName = "indirilen-dosya";
// Why a file was not saved.
inline const QString DownloadFolderRefused = "İndirilenler klasörüne yazılamadı";
inline const QString DownloadNoSpace = "diskte yer kalmadı";
inline const QString DownloadConnectionLost = "bağlantı kesildi";
inline const QString DownloadServerRefused = "portal dosyayı vermedi";
inline const QString DownloadStopped = "indirme durdu";

// BrowserRuntime: the engine's files are not there, raised at the first navigation and shown in
// the "Application Error" box, in the words of the engine's own loader.
QString HelperProcessMissing(const QString& path);
QString ResourceFileMissing(const QString& path);

} // namespace browser::CashierTexts
