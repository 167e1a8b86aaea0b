#include "shell/ProcessHardening.h"

// Windows writes no dump of a process unless Windows Error Reporting is set up to, which is the
// administrator's choice, and another user's processes cannot open this one.
void ForbidCoreFiles() {}
void KeepMemoryPrivate() {}
