#pragma once
#include "launcher/FolderChecks.h"

namespace launcher {

// Runs the copy in the private folder with the launcher's arguments, in the launcher's place.
// Throws LaunchError when the folder's file system runs no programs (mounted noexec) or the copy
// cannot be started.
[[noreturn]] void RunCopy(const PrivateFolder& folder, char* argv[]);

} // namespace launcher
