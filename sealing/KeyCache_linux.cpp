/*
 * Holds the process's one key cache, built on first use and freed at exit.
 */
#include "sealing/KeyCache_linux.h"

#include <sodium.h>

namespace sealing {

KeyCache::~KeyCache() {
    if (key)
        sodium_free(key); // wipes it
}

KeyCache& TheKeyCache() {
    static KeyCache cache;
    return cache;
}

} // namespace sealing
