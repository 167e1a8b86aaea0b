#pragma once
#include <QList>
#include <QString>
#include <QtGlobal>

class QUrl;
class QWidget;
struct BoxLook;

// JavaScript's alert(), confirm() and prompt() for one page, and the question before leaving a
// page that asks for it, in the framework's boxes. A page that opens them in a loop is given the
// usual way out: from the third box within a short time on, the box offers to block the page's
// further boxes; once chosen, the page's further dialogs are answered at
// once (alert: OK; confirm and prompt: Cancel; leaving: leave) until it has loaded another
// document.
class PageDialogs {
public:
    // Dialogs closer together than this count as one run.
    static constexpr qint64 RunMs = 10'000;
    // How many boxes of one run open plainly before the way out is offered.
    static constexpr int PlainBoxes = 2;

    void Alert(QWidget* owner, const QUrl& origin, const QString& message);
    bool Confirm(QWidget* owner, const QUrl& origin, const QString& message);
    bool Prompt(QWidget* owner, const QUrl& origin, const QString& message,
                const QString& defaultValue, QString* result);
    // Whether the page may be left: the cashier chose to leave, not to stay.
    bool Leave(QWidget* owner);

    // A newly loaded document starts with no dialogs blocked.
    void Reset();

    enum class Offer { Plain, WithWayOut, Blocked };
    // What the next box may be, at nowMs; counts it.
    Offer Next(qint64 nowMs);
    void Block() { blocked_ = true; }

private:
    // Shows one box unless the page's dialogs are blocked (then the answer is blockedAnswer);
    // true when the user chose the first button.
    bool Show(QWidget* owner, const BoxLook& look, const QString& message, QString* text,
              bool blockedAnswer);

    QList<qint64> recentMs_;
    bool blocked_ = false;
};
