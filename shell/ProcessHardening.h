#pragma once

// Keeps the program's memory, and the saved password in it, to itself.

// No core file when the program crashes, of this process or of the engine's processes, which
// inherit the limit and cannot raise it again. Called first thing in main.
void ForbidCoreFiles();

// Other processes of the same user can no longer read this process's memory (/proc/<pid>/mem,
// maps, environ) or attach to it, and it writes no core file whatever the limit. Called before
// the login is read, but only once the engine's helper processes have started: the engine's
// sandbox sets up its namespaces in a child of this process before that child execs, which a
// process that is not dumpable cannot do, and the engine then runs without them.
void KeepMemoryPrivate();
