/*
 * Zeroes buffers through a platform call, then empties their owners; WipeOnExit runs the same
 * functions from its destructor.
 */
#include "base/SecureMemory.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sodium.h>
#endif

void WipeMemory(void* data, size_t size) {
#ifdef _WIN32
    SecureZeroMemory(data, size);
#else
    sodium_memzero(data, size);
#endif
}

void WipeBytes(QByteArray& bytes) {
    // Sharing is checked first because data() on a shared buffer detaches it, and the wipe would
    // hit a fresh copy.
    if (!bytes.isEmpty() && bytes.isDetached())
        WipeMemory(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

void WipeString(QString& text) {
    if (!text.isEmpty() && text.isDetached())
        WipeMemory(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

WipeOnExit::~WipeOnExit() {
    if (bytes_)
        WipeBytes(*bytes_);
    if (text_)
        WipeString(*text_);
    if (data_)
        WipeMemory(data_, size_);
}
