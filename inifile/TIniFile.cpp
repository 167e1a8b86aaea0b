#include "inifile/TIniFile.h"

#include "base/RuntimeError.h"
#include "inifile/IniFileErrors.h"
#include "inifile/IniText.h"
#include "inifile/ReplaceFile.h"

#include <QFile>
#include <QFileInfo>

TIniFile::TIniFile(const QString& fileName) : fileName_(fileName), lock_(fileName) {
    // A missing file reads as empty; one that exists but cannot be read must not be taken as
    // empty, or the next write would replace its other content.
    if (!QFileInfo(fileName_).isFile())
        return;
    QFile file(fileName_);
    if (!file.open(QIODevice::ReadOnly))
        throw EIniFileException(UnableToRead(fileName_));
    // Sized before it is read, so that a huge (or sparse) file is never loaded; read at most one
    // byte past the cap in case it grows meanwhile.
    if (file.size() > IniMaxFileSize)
        throw EIniFileException(IniFileTooLarge(fileName_));
    const QByteArray bytes = file.read(IniMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        throw EIniFileException(UnableToRead(fileName_));
    if (bytes.size() > IniMaxFileSize)
        throw EIniFileException(IniFileTooLarge(fileName_));
    file_ = DecodeIniFile(bytes);
}

QString TIniFile::ReadString(const QString& section, const QString& key,
                             const QString& defaultValue) const {
    return IniReadValue(file_.text, section, key).value_or(defaultValue);
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    file_.text = IniWriteValue(std::move(file_.text), section, key, value);
}

void TIniFile::UpdateFile() {
    // The cap is on what goes to disk: UTF-16 takes other room than the engine's UTF-8.
    const QByteArray bytes = EncodeIniFile(file_);
    if (bytes.size() > IniMaxFileSize)
        throw EIniFileException(IniFileTooLarge(fileName_));
    ReplaceFileContent(fileName_, bytes, file_.encoding, lock_);
}
