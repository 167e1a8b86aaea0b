#pragma once
// A shared object checked whole before the dynamic loader maps it. The loader maps each loaded
// segment from the file as its headers say, and a page of a mapping past the file's end is a
// SIGBUS at the first touch: a module cut short (a full disk during an upgrade) would take the
// program down at start. Checked here: the ELF header, the program headers, and every segment's
// bytes within the file. What the loader itself refuses cleanly (another machine, a bad
// alignment) is left to it.
#include <QString>

#include <sys/types.h>

namespace sealing {

struct ModuleImage {
    QString problem;     // empty when the image is whole
    off_t loadedEnd = 0; // where the last byte the loader maps ends
};

// The object in the first `size` bytes of the file `fd`, read with pread.
ModuleImage CheckModuleImage(int fd, off_t size);

} // namespace sealing
