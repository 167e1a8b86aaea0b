#pragma once
#include <QByteArray>
#include <QString>

// Overwrite memory that held a secret before it is released (the compiler may not drop it).
void WipeBytes(QByteArray& bytes);
void WipeString(QString& text);
