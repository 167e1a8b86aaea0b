/*
 * Builds the message texts for failed reads and writes, oversized files and rejected names or
 * values; it only returns strings, and raising the error is left to the caller.
 */
#include "inifile/IniFileErrors.h"

#include "inifile/IniMaxFileSize.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A relative name is completed from the current directory, so the message shows which file was
// meant; links are not resolved.
QString FullPath(const QString& fileName) {
    return QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
}

} // namespace

QString UnableToRead(const QString& fileName) {
    return QStringLiteral("Unable to read ") + FullPath(fileName);
}

QString UnableToWriteTo(const QString& fileName) {
    return QStringLiteral("Unable to write to ") + FullPath(fileName);
}

QString IniFileTooLarge(const QString& fileName) {
    return QStringLiteral("%1 dosyası çok büyük: en çok %2 MiB olabilir. Dosyaya dokunulmadı.")
        .arg(FullPath(fileName))
        .arg(IniMaxFileSize / (1024 * 1024));
}

QString InvalidSectionName(const QString& section) {
    return QStringLiteral("Geçersiz bölüm adı: [%1]").arg(section);
}

QString InvalidKeyName(const QString& key) {
    return QStringLiteral("Geçersiz anahtar adı: %1").arg(key);
}

QString ValueWithLineBreak(const QString& section, const QString& key) {
    // One arg call fills both places at once, so a "%2" inside the section name stays literal
    // text.
    return QStringLiteral("[%1] %2 değeri satır sonu içeremez.").arg(section, key);
}
