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
    // Only a buffer of our own is overwritten; a shared one would wipe another copy's data.
    if (!bytes.isEmpty() && !bytes.isDetached())
        bytes.detach();
    if (!bytes.isEmpty())
        Wipe(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

void WipeString(QString& text) {
    if (!text.isEmpty())
        Wipe(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}
