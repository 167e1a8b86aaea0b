#pragma once
#include <QByteArray>
#include <QString>

// How TIniFile puts its new content on disk, on each system; see TIniFile.h. Raises
// EIniFileException "Unable to write to <full path>" and leaves everything as it was when the
// system refuses.
void ReplaceFileContent(const QString& fileName, const QByteArray& content);

// The INI layer's error texts for fileName.
QString UnableToWriteTo(const QString& fileName);
QString IniFileTooLarge(const QString& fileName);
