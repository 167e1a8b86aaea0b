#pragma once
#include <QString>

// What the login's save tells the cashier when the login cannot be stored as it is.
namespace credentials::CashierTexts {

// A value that long would be read back cut.
inline const QString UserNameTooLong = "Kullanıcı adı çok uzun.";
inline const QString PasswordTooLong = "Şifre çok uzun.";

} // namespace credentials::CashierTexts
