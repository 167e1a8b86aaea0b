#pragma once
#include <QByteArray>
#include <QString>

// Stand-in for the framework's INI file class.
//
// The file is read when the object is made; ReadString answers from that copy, WriteString
// changes the copy, and UpdateFile replaces the file on disk with it in one atomic step (a new
// file beside it, flushed, renamed over the old one), so that a failure mid-write never leaves
// a torn file. A symbolic link is written through to the file it points to; a newly created
// file is readable and writable by its owner only, an existing one keeps its mode. A refused
// write raises EIniFileException "Unable to write to <full path>" and leaves the old file as it
// was. A file that exists but cannot be read raises EIniFileException "Unable to read <full
// path>" rather than reading as empty (a later write would drop its other content).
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
