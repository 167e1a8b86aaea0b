#pragma once
#include "shell/CashierTexts.h"

// The window system the program starts on, chosen before Qt starts: Qt aborts with its own
// English message when the platform it tries finds no display. Wayland comes first where the
// session offers it, X11 after it (XWayland, or an X session). Sets QT_QPA_PLATFORM to those whose
// display answers, and returns false when none does. A platform other than these two, chosen in
// the environment, is left to Qt.
bool ChooseDisplayPlatform();

// What the program says on stderr when no display answers, before it ends with 1.
using shell::CashierTexts::NoDisplayMessage;
