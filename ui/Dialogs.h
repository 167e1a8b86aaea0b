#pragma once
#include <QString>

class QWidget;

// Stand-ins for the framework's dialogs. All are modal to their owner; the event loop keeps
// running while one is open, so the browser's page events are still handled.

// One-line input: the typed text on OK, the initial text on Cancel.
QString InputBox(QWidget* owner, const QString& caption, const QString& prompt,
                 const QString& initial);

// The same, with every typed character masked.
QString PasswordBox(QWidget* owner, const QString& caption, const QString& prompt,
                    const QString& initial);

enum class MessageIcon { Warning, Error, Information };

// A message box with one OK button.
void MessageBox(QWidget* owner, const QString& text, const QString& caption, MessageIcon icon);

// The plain information box: text only, the application title as caption, one OK button.
void ShowMessage(QWidget* owner, const QString& text);
