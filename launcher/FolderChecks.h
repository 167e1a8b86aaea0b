#pragma once
#include "base/FileDescriptor_linux.h"

#include <string>

namespace launcher {

// The user's private folder for the program's copy and its login, open.
struct PrivateFolder {
    FileDescriptor fd;
    std::string path;
};

// Opens ~/.local/lib/kestrava-tahsilat/ (HOME, or the user's home from the password database
// when HOME is unset or not absolute), making what is missing with mode 0700. Each folder is
// opened below the one before with O_NOFOLLOW and checked on what was opened, so nothing planted
// on the way can redirect what follows. Throws LaunchError, changing nothing, when:
// - the home is another user's (nor root's), or others may write to it;
// - ~/.local or ~/.local/lib is a link or a file, belongs to another user than the user or root,
//   or others may write to it;
// - the private folder is a link or a file, or is not the user's own.
// A private folder of the user's own with other permissions than 0700 is set back to 0700.
PrivateFolder OpenPrivateFolder();

} // namespace launcher
