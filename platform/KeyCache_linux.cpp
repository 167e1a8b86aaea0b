/*
 * Keeps one process-wide cache, built on first use, whose sodium-allocated key is freed at exit.
 */
#include "platform/KeyCache_linux.h"

#include <sodium.h>

namespace sealing {

TKeyCache::~TKeyCache() {
    if (key)
        sodium_free(key); // wipes it
}

TKeyCache& KeyCache() {
    static TKeyCache cache;
    return cache;
}

} // namespace sealing
