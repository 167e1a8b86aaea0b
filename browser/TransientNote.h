#pragma once

class QString;
class QWidget;

// A short line over the top of a window that goes by itself after a few seconds: for what the
// cashier should know but need not answer. It takes no focus and blocks nothing.
void ShowTransientNote(QWidget* window, const QString& text);
