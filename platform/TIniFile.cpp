#include "platform/TIniFile.h"

#include "platform/IniText.h"
#include "platform/ReplaceFile.h"
#include "platform/RuntimeError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString FullPath(const QString& fileName) {
    return QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
}

} // namespace

QString UnableToWriteTo(const QString& fileName) {
    return QStringLiteral("Unable to write to ") + FullPath(fileName);
}

QString IniFileTooLarge(const QString& fileName) {
    return QStringLiteral("%1 dosyası çok büyük: en çok %2 MiB olabilir. Dosyaya dokunulmadı.")
        .arg(FullPath(fileName))
        .arg(IniMaxFileSize / (1024 * 1024));
}

TIniFile::TIniFile(const QString& fileName) : fileName_(fileName), lock_(fileName) {
    // A missing file reads as empty; one that exists but cannot be read must not be taken as
    // empty, or the next write would replace its other content.
    if (!QFileInfo(fileName_).isFile())
        return;
    QFile file(fileName_);
    if (!file.open(QIODevice::ReadOnly))
        throw EIniFileException(QStringLiteral("Unable to read ") + FullPath(fileName_));
    // Sized before it is read, so that a huge (or sparse) file is never loaded; read at most one
    // byte past the cap in case it grows meanwhile.
    if (file.size() > IniMaxFileSize)
        throw EIniFileException(IniFileTooLarge(fileName_));
    const QByteArray bytes = file.read(IniMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        throw EIniFileException(QStringLiteral("Unable to read ") + FullPath(fileName_));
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
