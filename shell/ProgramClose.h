#pragma once

class QWidget;

// Closing the main window ends the program, whatever dialog is open: the window system's close
// request for a window that a modal dialog blocks is otherwise dropped, and a page that opens
// dialogs in a loop could keep the program open for ever.
void EndProgramWhenClosed(QWidget* mainWindow);
