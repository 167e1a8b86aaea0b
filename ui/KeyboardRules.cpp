#include "ui/KeyboardRules.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace {

bool IsEnter(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           modifiers == Qt::NoModifier;
}

// The widget a window's focus goes to when its remembered one is gone: the first in its tab
// order that takes focus, the menu bar aside.
QWidget* FirstFocusable(QWidget* window) {
    for (QWidget* widget = window->nextInFocusChain(); widget && widget != window;
         widget = widget->nextInFocusChain()) {
        if (!qobject_cast<QMenuBar*>(widget) && widget->isVisible() && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus))
            return widget;
    }
    return nullptr;
}

} // namespace

void KeyboardRules::Install() {
    if (qApp->findChild<KeyboardRules*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new KeyboardRules;
}

KeyboardRules::KeyboardRules() : QObject(qApp) {
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { FocusChanged(now); });
}

void KeyboardRules::FocusChanged(QWidget* now) {
    auto* button = qobject_cast<QPushButton*>(now);
    if (button) {
        // The ring lives beside the button, in its parent, and goes with it.
        if (!ring_)
            ring_ = new QFocusFrame(button);
        ring_->setWidget(button);
    } else if (ring_) {
        ring_->setWidget(nullptr);
    }

    if (!now || qobject_cast<QMenuBar*>(now) || qobject_cast<QMenu*>(now->window()))
        return;
    const QWidget* window = now->window();
    if (!lastFocus_.contains(window))
        connect(window, &QObject::destroyed, this, [this, window] { lastFocus_.remove(window); });
    lastFocus_[window] = now;
}

// A menu bar left with the focus when its window comes back from a box (the bar's own keyboard
// navigation gives the focus back only while its window is active, and a box made it
// inactive) hands it on; the bar in use, with an item highlighted, keeps it.
void KeyboardRules::LeaveMenuBar(QMenuBar* bar) {
    if (QApplication::focusWidget() != bar || bar->activeAction())
        return;
    QWidget* window = bar->window();
    QWidget* target = lastFocus_.value(window);
    if (!target || target->window() != window || !target->isVisible() || !target->isEnabled())
        target = FirstFocusable(window);
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

bool KeyboardRules::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* button = qobject_cast<QPushButton*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!button || !button->hasFocus() || !IsEnter(*key))
            break;
        // One press, one click: a held key's repeats are dropped. A dialog's buttons take
        // Enter by themselves (their default-button rule); the others get it here.
        if (key->isAutoRepeat())
            return true;
        if (!button->autoDefault()) {
            button->animateClick();
            return true;
        }
        break;
    }
    case QEvent::FocusIn: {
        auto* bar = qobject_cast<QMenuBar*>(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (bar && (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason))
            // Once the window's activation is done, which gave the bar its focus.
            QMetaObject::invokeMethod(
                this,
                [this, bar = QPointer<QMenuBar>(bar)] {
                    if (bar)
                        LeaveMenuBar(bar);
                },
                Qt::QueuedConnection);
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
