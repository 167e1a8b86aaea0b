#include "platform/TIniFile.h"

#include "platform/IniText.h"
#include "platform/RuntimeError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString FullPath(const QString& fileName) {
    return QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
}

} // namespace

TIniFile::TIniFile(const QString& fileName) : fileName_(fileName) {
    // A missing file reads as empty; one that exists but cannot be read must not be taken as
    // empty, or the next write would replace its other content.
    if (!QFileInfo(fileName_).isFile())
        return;
    QFile file(fileName_);
    if (!file.open(QIODevice::ReadOnly))
        throw EIniFileException(QStringLiteral("Unable to read ") + FullPath(fileName_));
    text_ = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EIniFileException(QStringLiteral("Unable to read ") + FullPath(fileName_));
}

QString TIniFile::ReadString(const QString& section, const QString& key,
                             const QString& defaultValue) const {
    return IniReadValue(text_, section, key).value_or(defaultValue);
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    text_ = IniWriteValue(text_, section, key, value);
}

void TIniFile::UpdateFile() {
    // QSaveFile writes a temporary file beside the target (through a symbolic link to the file
    // it points to), syncs it and renames it over the target; on failure the target is untouched.
    QSaveFile file(fileName_);
    const bool isNew = !QFileInfo::exists(fileName_);
    bool written = file.open(QIODevice::WriteOnly);
    if (written && isNew)
        written = file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (written)
        written = file.write(text_) == text_.size() && file.flush();
    if (!written)
        file.cancelWriting();
    if (!file.commit() || !written)
        throw EIniFileException(QStringLiteral("Unable to write to ") + FullPath(fileName_));
}
