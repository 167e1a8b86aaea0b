#pragma once
#include <QList>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;

// What the notices across a page (RecoveryBar, DownloadNotice) share: their look, a larger font
// than the window's, and one row of a text that wraps and can be selected (to read a number out
// of it) with the buttons beside it, which keep their size.
void LayOutNoticeBar(QFrame* bar, const QString& styleSheet, QLabel* text,
                     const QList<QPushButton*>& buttons);
