/*
 * Overwrites the text's or bytes' own buffer, then empties it.
 */
#include "platform/SecureMemory.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sodium.h>
#endif

namespace {
void Wipe(void* data, size_t size) {
#ifdef _WIN32
    SecureZeroMemory(data, size);
#else
    sodium_memzero(data, size);
#endif
}
} // namespace

void WipeBytes(QByteArray& bytes) {
    // data() on a shared buffer would detach first, so only a fresh copy would be wiped.
    if (!bytes.isEmpty() && bytes.isDetached())
        Wipe(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

void WipeString(QString& text) {
    if (!text.isEmpty() && text.isDetached())
        Wipe(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}
