#pragma once
#include <QHash>
#include <QObject>
#include <QPointer>

class QFocusFrame;
class QMenuBar;
class QWidget;

// How the keyboard works in the program's own widgets, in every window: Enter presses the
// focused push button, as Space does (Qt's buttons outside a dialog take only Space); the
// focused button wears a ring; and a window that gets the focus back after a box gives it to
// where it was before the menu bar took it, never to the bar, so that typing goes on into the
// page.
class KeyboardRules : public QObject {
    Q_OBJECT
public:
    // Once for the application; a second call changes nothing.
    static void Install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyboardRules();
    void FocusChanged(QWidget* now);
    void LeaveMenuBar(QMenuBar* bar);

    QPointer<QFocusFrame> ring_;
    // Per window, the last widget other than the menu bar that held its focus.
    QHash<const QWidget*, QPointer<QWidget>> lastFocus_;
};
