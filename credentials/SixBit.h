#pragma once
#include <QByteArray>
#include <QString>
#include <string_view>

// Packs 8-bit units into text made of 64 printable characters, six bits a character, most
// significant bits first (the grouping of Base64, without "=" filler), and back.
//
// The alphabet is part of the stored form of Bilgiler.ini: it never changes.
inline constexpr std::string_view SixBitAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

QString SixBitEncode(const QByteArray& units);

// Stops at the first character outside the alphabet; pending bits at the end are dropped.
QByteArray SixBitDecode(const QString& text);
