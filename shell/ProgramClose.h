#pragma once
#include <functional>

class QWidget;

// Closing the main window ends the program, whatever dialog is open: the window system's close
// request for a window that a modal dialog blocks is otherwise dropped (X11, Windows) or left to
// the page (Wayland), and a page that opens dialogs in a loop could keep the program open for ever.
// While askingToClose() says that the box open is the window's own question whether it may close,
// the request is dropped instead: that box is the answer to the close, and the cashier answers it.
void EndProgramWhenClosed(QWidget* mainWindow, std::function<bool()> askingToClose);
