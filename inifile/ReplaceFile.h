#pragma once
#include "inifile/IniTextEncoding.h"
#include "inifile/SaveLock.h"

#include <QByteArray>
#include <QString>

// How TIniFile puts its new content on disk, on each system; see TIniFile.h.

// Replaces the file's content, in `encoding`: a write in place may put spaces after the content
// on its way (IniPadding). Raises EIniFileException "Unable to write to <full path>" and leaves
// everything as it was when the system refuses.
void ReplaceFileContent(const QString& fileName, const QByteArray& content, IniEncoding encoding,
                        const SaveLock& lock);
