#include "app/AboutText.h"
#include "app/FMain.h"
#include "credentials/CredentialsFile.h"
#include "platform/Dialogs.h"
#include "platform/SecureMemory.h"

// Saves a new login; the loaded one stays in use until the next start.
void TMain::K1Click(QObject*) {
    const QString userName =
        InputBox(this, "Kullanıcı Adı", "Kullanıcı Mail Adresinizi Yazınız", "");
    if (userName.isEmpty())
        return;
    QString password = PasswordBox(this, "Şifre", "Şifrenizi Yazınız", "");
    const WipeOnExit wipePassword(password);
    if (password.isEmpty())
        return;
    if (userName.contains('@'))
        WriteCredentials(userName, password);
    else
        MessageBox(this, "Kullanıcı adı yanlış. Mail adresi giriniz.", "Hata",
                   MessageIcon::Warning);
}

void TMain::H1Click(QObject*) {
    ShowMessage(this, AboutText());
}
