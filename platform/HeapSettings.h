#pragma once

// Keeps large blocks (128 KiB and up) out of the process heap for the whole run.
//
// glibc raises its threshold for mapping a block on its own each time a mapped block is freed,
// so once the window's first backing stores and images have come and gone, blocks of several
// MiB are carved from the heap and their pages stay with the process after they are freed.
// Pinning the threshold at its starting value gives such blocks back when they are freed.
// Call it first in main, before any allocation worth the name. A no-op where the C library has
// no such setting.
void KeepLargeBlocksOutOfHeap();
