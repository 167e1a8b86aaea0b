#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class QWidget;

// What a test saw of one modal dialog.
struct SeenDialog {
    QString className, title, text;
    bool masked = false;
    QString icon; // "warning", "critical", "information", "none"
    int buttons = 0;
};

// Answers the modal dialogs that open while a command runs, one after the other, as a person
// would: each answer types into or clicks the dialog it is given. A dialog for which no answer
// is left is cancelled, so a test never hangs on an unexpected box.
class DialogAnswers : public QObject {
public:
    using Answer = std::function<void(QWidget*)>;

    explicit DialogAnswers(QList<Answer> answers);
    QList<SeenDialog> seen;

    static Answer Type(const QString& text); // an input dialog: type, then OK
    static Answer Cancel();
    static Answer Ok(); // a message box

private:
    void Poll();
    QList<Answer> answers_;
    QTimer timer_;
};
