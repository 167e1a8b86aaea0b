// QSaveFile writes a temporary file beside the target, flushes it and renames it over the target;
// on failure the target is untouched. No lock is taken here: SaveLock allows every save, as the
// system's own profile functions do.

#include "inifile/ReplaceFile.h"

#include "inifile/EIniFileException.h"
#include "inifile/IniFileErrors.h"

#include <QFileInfo>
#include <QSaveFile>

void ReplaceFileContent(const QString& fileName, const QByteArray& content, IniEncoding,
                        const SaveLock&) {
    QSaveFile file(fileName);
    const bool isNew = !QFileInfo::exists(fileName);
    bool written = file.open(QIODevice::WriteOnly);
    if (written && isNew)
        written = file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (written)
        written = file.write(content) == content.size() && file.flush();
    if (!written)
        file.cancelWriting();
    if (!file.commit() || !written)
        throw EIniFileException(UnableToWriteTo(fileName));
}
