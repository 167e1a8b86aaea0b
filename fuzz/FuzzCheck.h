#pragma once
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A broken property is a crash to libFuzzer: it keeps the input that caused it. The detail is
// made only then, so that a passing check costs nothing.
template <typename Detail> void Require(bool holds, const char* property, Detail detail) {
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n%s\n", property,
                 QString(detail()).toUtf8().constData());
    std::abort();
}

inline void Require(bool holds, const char* property) {
    Require(holds, property, [] { return QString(); });
}

// The input as UTF-16LE code units, lone surrogates included; an odd last byte is dropped.
inline QString Utf16FromBytes(const uint8_t* data, size_t size) {
    QString text;
    text.reserve(qsizetype(size / 2));
    for (size_t i = 0; i + 1 < size; i += 2)
        text += QChar(char16_t(data[i] | data[i + 1] << 8));
    return text;
}

// For messages: the code units in hex, so that invisible and unpaired ones show.
inline QString Units(const QString& text) {
    QString shown;
    for (const QChar c : text)
        shown += QString::asprintf("%04X ", c.unicode());
    return shown;
}
