#pragma once

// The browser process's heap after start-up.
//
// While the program starts, glibc raises its threshold for mapping a block on its own each time
// a mapped block is freed, so that blocks of several MiB are then carved from the heap, and
// their pages stay with the process once they are freed. That makes start-up faster (fewer page
// faults), but the program stays open all shift. Once start-up is over, ReleaseStartUpHeap hands
// the free pages back and pins the threshold at glibc's starting value (128 KiB), so that large
// blocks freed later are given back too. A no-op where the C library has no such settings.
void ReleaseStartUpHeap();
