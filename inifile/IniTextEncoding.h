#pragma once
#include <QByteArray>

// The file's encoding around the INI engine, which works on UTF-8 bytes. A file that starts with
// a UTF-16 byte order mark (FF FE little endian, FE FF big endian), as the Windows profile
// functions read and write it, is handed to the engine as UTF-8 and written back as UTF-16 with
// its mark; any other file is taken as UTF-8 bytes as they are.
//
// The conversion is exact for any bytes: every 16-bit unit, a lone surrogate too, becomes the
// engine's bytes (a lone surrogate as its three-byte form, which the engine keeps and decodes to
// U+FFFD when it is part of a name or value), and an odd last byte is kept aside and put back at
// the end. So EncodeIniFile(DecodeIniFile(bytes)) == bytes, and whatever the engine keeps byte for
// byte stays byte for byte in the file.

enum class IniEncoding { Utf8, Utf16LE, Utf16BE };

struct IniFileText {
    IniEncoding encoding = IniEncoding::Utf8;
    QByteArray text;      // what IniReadValue and IniWriteValue take
    QByteArray strayByte; // UTF-16 of odd length: its last byte
};

IniFileText DecodeIniFile(const QByteArray& bytes);
QByteArray EncodeIniFile(const IniFileText& file);

// Spaces in the encoding, at least `size` bytes. After any text they change nothing it reads as:
// they end the last line's value or name, where blanks are trimmed, or stand on a line of their
// own, and they start no line and end none.
QByteArray IniPadding(IniEncoding encoding, qsizetype size);
