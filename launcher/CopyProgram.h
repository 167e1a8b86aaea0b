#pragma once
#include "base/FileDescriptor_linux.h"
#include "launcher/FolderChecks.h"

#include <sys/types.h>

#include <string>

namespace launcher {

// The installed program, open for reading.
struct InstalledProgram {
    FileDescriptor fd;
    std::string path;
    off_t size;
};

// Opens the installed program, which lives at ../lib/kestrava-tahsilat/ from this launcher.
// Throws LaunchError when it cannot be opened: the installation is incomplete.
InstalledProgram OpenInstalledProgram();

// Leaves the copy in the private folder as it is when it is this user's own executable file
// (0700) with the installed program's bytes; otherwise writes them to a new file in the same
// folder, flushes it and renames it over the copy, so that a start at the same moment, or a
// crash, sees the whole old copy or the whole new one. A copy that is a link is replaced, never
// written through; nothing else in the folder is touched. Throws LaunchError (the temporary file
// removed) when the copy cannot be written.
void RefreshCopy(const PrivateFolder& folder, const InstalledProgram& installed);

} // namespace launcher
