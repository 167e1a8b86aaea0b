#include "inifile/TIniFile.h"

#include "inifile/EIniFileException.h"
#include "inifile/IniFileErrors.h"
#include "inifile/IniMaxFileSize.h"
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
    // In pieces below glibc's mapping threshold: a buffer of the cap's size, freed, would raise
    // that threshold for the whole start-up, and the window's large buffers made meanwhile would
    // then stay in the heap.
    constexpr qint64 Piece = 64 * 1024;
    QByteArray bytes;
    bytes.reserve(file.size() + 1);
    while (bytes.size() <= IniMaxFileSize) {
        const QByteArray more = file.read(qMin(Piece, IniMaxFileSize + 1 - bytes.size()));
        if (more.isEmpty())
            break;
        bytes += more;
    }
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
