#include "ui/Dialogs.h"

#include "ui/Application.h"
#include "ui/CashierTexts.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace {

QString AskForText(QWidget* owner, const QString& caption, const QString& prompt,
                   const QString& initial, QLineEdit::EchoMode echo) {
    QInputDialog dialog(owner);
    dialog.setObjectName("InputBox");
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(initial);
    dialog.setTextEchoMode(echo);
    dialog.setOkButtonText(ui::CashierTexts::Ok);
    dialog.setCancelButtonText(ui::CashierTexts::Cancel);
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : initial;
}

QMessageBox::Icon BoxIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Information:
        return QMessageBox::Information;
    }
    // Reached only by a value outside the enumeration.
    return QMessageBox::NoIcon;
}

void ShowBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text) {
    // A lone carriage return separates lines in the framework's boxes; Qt wants a line feed.
    QString shown = text;
    shown.replace("\r\n", "\n").replace('\r', '\n');
    QMessageBox box(icon, caption, shown, QMessageBox::Ok, owner);
    box.setObjectName("MessageBox");
    box.button(QMessageBox::Ok)->setText(ui::CashierTexts::Ok);
    box.exec();
}

} // namespace

QString InputBox(QWidget* owner, const QString& caption, const QString& prompt,
                 const QString& initial) {
    return AskForText(owner, caption, prompt, initial, QLineEdit::Normal);
}

QString PasswordBox(QWidget* owner, const QString& caption, const QString& prompt,
                    const QString& initial) {
    return AskForText(owner, caption, prompt, initial, QLineEdit::Password);
}

void MessageBox(QWidget* owner, const QString& text, const QString& caption, MessageIcon icon) {
    ShowBox(owner, BoxIcon(icon), caption, text);
}

void ShowMessage(QWidget* owner, const QString& text) {
    ShowBox(owner, QMessageBox::NoIcon, ApplicationTitle(), text);
}
