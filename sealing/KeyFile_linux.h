#pragma once
// The key-file store of the sealing key, used only when no Secret Service can be reached at all
// (no session bus, or nothing owns or can start org.freedesktop.secrets): $XDG_DATA_HOME (default
// ~/.local/share)/kestrava-tahsilat/sealing.key, the 32 raw bytes, mode 0600 in a 0700 folder. A
// key file that is not a plain file of this user's alone, or is not 32 bytes, is neither used nor
// replaced.
#include "sealing/SealingKey_linux.h"

namespace sealing {

// The key from the file into `key`; `create` makes the file when there is none.
KeyAnswer FileKey(bool create, unsigned char* key);

} // namespace sealing
