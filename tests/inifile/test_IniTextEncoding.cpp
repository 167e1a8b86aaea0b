/*
 * Checks the layer between a file's raw bytes and the UTF-8 text that the INI functions work on.
 * DecodeIniFile picks the encoding from the mark at the start and EncodeIniFile turns the result
 * back into file bytes. The central rule is that decoding and encoding an unedited file gives the
 * same bytes, even for broken UTF-16, so a save cannot damage content it did not change.
 */
#include "inifile/IniTextEncoding.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Bytes that are not printable, NUL among them, stay readable and comparable in failure messages.
std::string Hex(const QByteArray& bytes) {
    return bytes.toHex(' ').toStdString();
}

// Takes ints because 0xFF in braces would be a narrowing error for a signed char, and keeps zero
// bytes, at which a string literal would end.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (const int value : values)
        bytes += char(value);
    return bytes;
}

// UTF-16 text comes out with UTF-8's mark in front. Units 0x31 0x01 are U+0131 in little endian,
// so C4 B1 in UTF-8; D83D DE00 join into one four-byte character. A lone D800 has no valid UTF-8
// form and becomes ED A0 80, which lets it be turned back later.
TEST(IniTextEncoding, TheMarkTellsTheEncodingAndTheEngineGetsUtf8) {
    const struct {
        const char* name;
        QByteArray file;
        IniEncoding encoding;
        QByteArray text;
    } cases[] = {
        {"no mark: the bytes as they are", "[Login]\n\xC4\xB1", IniEncoding::Utf8,
         "[Login]\n\xC4\xB1"},
        {"UTF-8's mark stays for the engine to skip", "\xEF\xBB\xBF[L]", IniEncoding::Utf8,
         "\xEF\xBB\xBF[L]"},
        {"UTF-16LE", Bytes({0xFF, 0xFE, '[', 0, 'L', 0, ']', 0, 0x31, 0x01}), IniEncoding::Utf16LE,
         "\xEF\xBB\xBF[L]\xC4\xB1"},
        {"UTF-16BE", Bytes({0xFE, 0xFF, 0, '[', 0, 'L', 0, ']', 0x01, 0x31}), IniEncoding::Utf16BE,
         "\xEF\xBB\xBF[L]\xC4\xB1"},
        {"a pair of surrogates is one character", Bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}),
         IniEncoding::Utf16LE, "\xEF\xBB\xBF\xF0\x9F\x98\x80"},
        {"a lone surrogate keeps its own three bytes", Bytes({0xFF, 0xFE, 0x00, 0xD8, 'x', 0}),
         IniEncoding::Utf16LE, "\xEF\xBB\xBF\xED\xA0\x80x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IniFileText decoded = DecodeIniFile(c.file);
        EXPECT_EQ(decoded.encoding, c.encoding);
        EXPECT_EQ(Hex(decoded.text), Hex(c.text));
    }
}

TEST(IniTextEncoding, AnyFileComesBackByteForByte) {
    // The last case has no UTF-16 mark, so its invalid bytes must pass through unconverted.
    const QByteArray cases[] = {
        Bytes({0xFF, 0xFE}),
        Bytes({0xFF, 0xFE, 'a'}),                                // odd length
        Bytes({0xFF, 0xFE, 0x00, 0xDC, 0x00, 0xD8}),             // a low, then a high at the end
        Bytes({0xFE, 0xFF, 0xD8, 0x00, 0xD8, 0x00, 0xDC, 0x00}), // a lone high before a pair
        Bytes({0xFF, 0xFE, 0xFF, 0xFE, 0x00, 0x00, 0xFF, 0xFF}), // a second mark, NUL, U+FFFF
        QByteArray("\xFF\xFF plain bytes \x80"),
    };
    for (const QByteArray& file : cases)
        EXPECT_EQ(Hex(EncodeIniFile(DecodeIniFile(file))), Hex(file));

    std::mt19937 random(19);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 64);
    for (int round = 0; round < 20000; ++round) {
        // Odd rounds are little endian, even ones big endian.
        QByteArray file = round % 2 ? Bytes({0xFF, 0xFE}) : Bytes({0xFE, 0xFF});
        // In every third round bytes from D8 to DF alternate with zeros. Where they fall on the
        // high byte of a unit they make surrogates, paired or alone: 00 D8 00 DC in little endian
        // is one pair. Plain random bytes would seldom form pairs.
        for (int i = length(random); i > 0; --i)
            file += char(round % 3 ? byte(random) : (i % 2 ? 0xD8 + byte(random) % 8 : 0));
        ASSERT_EQ(Hex(EncodeIniFile(DecodeIniFile(file))), Hex(file));
    }
}

TEST(IniTextEncoding, TheEnginesNewTextIsWrittenInTheFilesEncoding) {
    // An a, a lone high surrogate and an odd last byte x, which is half a unit.
    IniFileText file = DecodeIniFile(Bytes({0xFE, 0xFF, 0, 'a', 0xD8, 0x00, 'x'}));
    file.text += "\n\xC5\x9F\xF0\x9F\x98\x80";
    // The new characters go before the x: the odd byte must stay last, or each unit after it would
    // be shifted by one byte. The lone D800 stays alone in front of the line break.
    EXPECT_EQ(Hex(EncodeIniFile(file)), Hex(Bytes({0xFE, 0xFF, 0, 'a', 0xD8, 0x00, 0, '\n', 0x01,
                                                   0x5F, 0xD8, 0x3D, 0xDE, 0x00, 'x'})));
}

// The size is in bytes and is rounded up to whole code units: 3 bytes in UTF-16 take two spaces,
// so 4 bytes, while 2 bytes take one.
TEST(IniTextEncoding, PaddingIsSpacesOfAtLeastTheSize) {
    const struct {
        IniEncoding encoding;
        qsizetype size;
        QByteArray padding;
    } cases[] = {
        {IniEncoding::Utf8, 1, " "},
        {IniEncoding::Utf8, 4, "    "},
        {IniEncoding::Utf16LE, 3, Bytes({' ', 0, ' ', 0})},
        {IniEncoding::Utf16LE, 2, Bytes({' ', 0})},
        {IniEncoding::Utf16BE, 2, Bytes({0, ' '})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(IniPadding(c.encoding, c.size)), Hex(c.padding)) << c.size;
}

} // namespace
