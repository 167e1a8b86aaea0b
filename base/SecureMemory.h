#pragma once
#include <QByteArray>
#include <QString>

#include <cstddef>

// Overwrite memory that held a secret before it is released (the compiler may not drop it).
// A buffer shared with another copy is not touched: that copy still needs it, and is wiped
// through its own owner.
void WipeBytes(QByteArray& bytes);
void WipeString(QString& text);
void WipeMemory(void* data, size_t size);

// Wipes what held a secret when it goes out of scope, also on an exception.
class WipeOnExit {
public:
    explicit WipeOnExit(QByteArray& bytes) : bytes_(&bytes) {}
    explicit WipeOnExit(QString& text) : text_(&text) {}
    WipeOnExit(void* data, size_t size) : data_(data), size_(size) {}
    ~WipeOnExit();
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    QByteArray* bytes_ = nullptr;
    QString* text_ = nullptr;
    void* data_ = nullptr;
    size_t size_ = 0;
};
