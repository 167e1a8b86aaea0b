#pragma once
// The key for this run. Once a key is found it is kept, in locked memory, for the rest of the run:
// later changes to the store (locking, removal) do not affect the running program. Without a key,
// each call asks the store again, so unlocking the keyring needs no restart.
#include <mutex>

namespace sealing {

struct KeyCache {
    std::mutex mutex;
    unsigned char* key = nullptr; // guarded, locked memory from sodium_malloc
    bool valid = false;
    ~KeyCache();
};

KeyCache& TheKeyCache();

} // namespace sealing
