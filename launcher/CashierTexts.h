#pragma once
#include <QString>

// What the launcher tells the person in front of the screen when the program does not start.
// Paths and reasons come in as they are shown; a reason is the program's own Turkish one
// (base/SystemReason_linux.h).
namespace launcher::CashierTexts {

// The message box's caption and its one button.
inline const QString Title = "Kestrava Tahsilat";
inline const QString Ok = "Tamam";

QString Failed(const QString& path, const QString& reason);
QString NoSpace(const QString& folder);
QString Unsafe(const QString& path, const QString& why);
// Unsafe's `why`: how someone other than the user could change the folder.
inline const QString NotAFolder = "bir klasör değil, bir bağlantı ya da dosya";
inline const QString AnotherUsers = "başka bir kullanıcıya ait";
inline const QString OthersMayWrite = "başkaları da yazabiliyor";
QString UnsafeHome(const QString& path);
QString ForeignHome(const QString& path);
inline const QString NoHome = "Kestrava Tahsilat başlatılamadı: ev klasörünüz bulunamadı.";
QString NoExec(const QString& folder);
QString MissingInstallation(const QString& path, const QString& reason);

} // namespace launcher::CashierTexts
