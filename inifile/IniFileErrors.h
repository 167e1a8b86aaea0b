#pragma once
#include <QString>

// The INI layer's error texts, as a person reads them in the error box.

// For fileName, raised as EIniFileException.
QString UnableToRead(const QString& fileName);
QString UnableToWriteTo(const QString& fileName);
QString IniFileTooLarge(const QString& fileName);

// A name or value that would be read back as something else, raised as ERuntimeError.
QString InvalidSectionName(const QString& section);
QString InvalidKeyName(const QString& key);
QString ValueWithLineBreak(const QString& section, const QString& key);
