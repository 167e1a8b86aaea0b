#pragma once
#include <QString>

// What the main window says to the cashier: its title, its menu, the login boxes, the note during
// a save, and the captions of the ways back to the portal that it hands to the browser.
namespace app::CashierTexts {

inline const QString Title = "Kestrava Tahsilat";

// The menu bar.
inline const QString SettingsMenu = "Ayarlar";
inline const QString UserDetailsCommand = "Kullanıcı Bilgileri";
inline const QString AboutCommand = "Hakkında";

// Kullanıcı Bilgileri's boxes.
inline const QString UserNameCaption = "Kullanıcı Adı";
inline const QString UserNamePrompt = "Kullanıcı Mail Adresinizi Yazınız";
inline const QString PasswordCaption = "Şifre";
inline const QString PasswordPrompt = "Şifrenizi Yazınız";
inline const QString UserNameWrong = "Kullanıcı adı yanlış. Mail adresi giriniz.";
inline const QString UserNameWrongCaption = "Hata";

// In the menu bar's corner while a login is being saved.
inline const QString SavingNotice = "Kullanıcı bilgileri kaydediliyor…";

// Where a page that must not be loaded again goes instead.
inline const QString BackToStartPage = "Başlangıç sayfasına dön";
inline const QString OpenPaymentPage = "Ödeme sayfasını aç";

// The bar over another site's page, back to the portal.
inline const QString BackToPaymentPage = "Ödeme sayfasına dön";
inline const QString BackToLoginPage = "Giriş sayfasına dön";

} // namespace app::CashierTexts
