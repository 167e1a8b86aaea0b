#include "inifile/IniFileErrors.h"

#include "inifile/IniMaxFileSize.h"

#include <QDir>
#include <QFileInfo>

namespace {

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
