#include "shell/ProcessHardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>

// Neither call can fail for these values.

void ForbidCoreFiles() {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
}

void KeepMemoryPrivate() {
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}
