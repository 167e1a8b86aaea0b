#pragma once
#include <QString>

// The INI layer's error texts for fileName, raised as EIniFileException.
QString UnableToRead(const QString& fileName);
QString UnableToWriteTo(const QString& fileName);
QString IniFileTooLarge(const QString& fileName);
