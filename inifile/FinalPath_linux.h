#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

// Where a file name finally leads: a link is followed to its end, so that the save replaces the
// link's target in the target's folder and the lock is taken on that folder.
struct FinalPath {
    QByteArray folder; // with its trailing slash
    QByteArray name;
    bool isLink = false;
};

// The folder part of path, with its trailing slash; "." for a bare name.
QByteArray FolderOf(const QByteArray& path);

// Nothing when a link leads nowhere.
std::optional<FinalPath> Locate(const QString& fileName);

// The folder, opened to be looked into and locked; -1 when it cannot be.
int OpenFolder(const QByteArray& folder);
