#pragma once
#include "inifile/EIniFileException.h"
#include "inifile/IniMaxFileSize.h"
#include "inifile/IniTextEncoding.h"
#include "inifile/ReplaceFile.h"

#include <QByteArray>
#include <QString>

// Stand-in for the framework's INI file class.
//
// The file is read when the object is made; ReadString answers from that copy, WriteString
// changes the copy, and UpdateFile replaces the file on disk with it in one atomic step (a new
// file beside it, unnamed until it is whole and flushed, renamed over the old one), so that a
// failure or a kill mid-write never leaves a torn file. When the folder takes no new file but the
// file itself is writable, the new content is written over the old in one write instead, with
// spaces after it up to the old length, flushed, and then cut to its length: cut short, it reads
// as the old content or the new one. The object holds the file's SaveLock from before it
// reads to its end, so that saves of one file, by any user, follow one another and none is lost;
// UpdateFile raises when another save kept the lock all the wait long.
//
// A file with a UTF-16 byte order mark is read and written as UTF-16 with its mark; any other as
// UTF-8 (IniTextEncoding.h).
//
// Only a regular file is replaced. A symbolic link is written through only to a regular file of
// the current user's, which keeps its owner and mode; a link to anything else (a device, a FIFO,
// another user's file, nothing) is refused. A newly created file is readable and writable by its
// owner only, an existing one keeps its mode. A refused write raises EIniFileException "Unable to
// write to <full path>" and leaves the old file as it was. A file that exists but cannot be read
// raises EIniFileException "Unable to read <full path>" rather than reading as empty (a later
// write would drop its other content). A file, or a new content, larger than IniMaxFileSize is
// neither read nor written: EIniFileException names the file.

class TIniFile {
public:
    explicit TIniFile(const QString& fileName);

    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue) const;
    void WriteString(const QString& section, const QString& key, const QString& value);
    void UpdateFile();

    QString FileName() const { return fileName_; }

private:
    QString fileName_;
    SaveLock lock_; // taken before the file is read
    IniFileText file_;
};
