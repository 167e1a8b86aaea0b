#include "app/AboutText.h"
#include "app/BackgroundSave.h"
#include "app/CashierTexts.h"
#include "app/FMain.h"
#include "base/SecureMemory.h"
#include "credentials/CredentialsFile.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

#include <QAction>
#include <QLabel>
#include <QPointer>

using namespace app;

// Saves a new login; the loaded one stays in use until the next start.
void TMain::K1Click(QObject*) {
    const QString userName =
        InputBox(this, CashierTexts::UserNameCaption, CashierTexts::UserNamePrompt, "");
    if (userName.isEmpty())
        return;
    QString password =
        PasswordBox(this, CashierTexts::PasswordCaption, CashierTexts::PasswordPrompt, "");
    const WipeOnExit wipePassword(password);
    if (password.isEmpty())
        return;
    if (userName.contains('@'))
        SaveCredentials(userName, std::move(password));
    else
        MessageBox(this, CashierTexts::UserNameWrong, CashierTexts::UserNameWrongCaption,
                   MessageIcon::Warning);
}

// Sealing the password may wait for the keyring for up to its bound, so the save runs off the
// main thread and the window answers meanwhile; the command stays disabled until it has ended.
void TMain::SaveCredentials(const QString& userName, QString&& password) {
    // The program's folder is asked here, on the thread its application object lives on.
    StartBackgroundSave(CredentialsFilePath(), userName, std::move(password),
                        [window = QPointer<TMain>(this)](std::exception_ptr error) {
                            if (window)
                                window->CredentialsSaved(error);
                        });
    K1->setEnabled(false);
    saveNotice_->show();
}

// No confirmation on success; an error is shown as any handler's error is.
void TMain::CredentialsSaved(std::exception_ptr error) {
    saveNotice_->hide();
    K1->setEnabled(true);
    if (error)
        HandleExceptions([error] { std::rethrow_exception(error); });
}

void TMain::H1Click(QObject*) {
    ShowMessage(this, AboutText());
}
