#pragma once
#include <QByteArray>
#include <QString>

// Stand-in for the framework's INI file class.
//
// The file is read when the object is made; ReadString answers from that copy, WriteString
// changes the copy, and UpdateFile replaces the file on disk with it in one atomic step (a new
// file beside it, flushed, renamed over the old one), so that a failure mid-write never leaves
// a torn file. When the folder takes no new file but the file itself is writable, the whole
// content is written over the file in one write instead, and flushed.
//
// Only a regular file is replaced. A symbolic link is written through only to a regular file of
// the current user's, which keeps its owner and mode; a link to anything else (a device, a FIFO,
// another user's file, nothing) is refused. A newly created file is readable and writable by its
// owner only, an existing one keeps its mode. A refused write raises EIniFileException "Unable to
// write to <full path>" and leaves the old file as it was. A file that exists but cannot be read
// raises EIniFileException "Unable to read <full path>" rather than reading as empty (a later
// write would drop its other content). A file, or a new content, larger than IniMaxFileSize is
// neither read nor written: EIniFileException names the file.
// A login file is a few hundred bytes; this is generous, and keeps a hostile file from costing the
// program its memory or its window (a save at this size stays well under 100 ms; at 16 MiB it
// took up to 114 ms).
inline constexpr qint64 IniMaxFileSize = 4 * 1024 * 1024;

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
    QByteArray text_;
};
