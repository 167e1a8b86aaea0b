#pragma once
#include <QByteArray>
#include <QString>

// Overwrite memory that held a secret before it is released (the compiler may not drop it).
// A buffer shared with another copy is not touched: that copy still needs it, and is wiped
// through its own owner.
void WipeBytes(QByteArray& bytes);
void WipeString(QString& text);
