/*
 * Checks the packing of 8-bit units into text that carries six bits per character. Hand-written
 * tables pin down exact results, including where decoding stops, and pseudo-random sequences then
 * test the round trip and compare the encoder with Qt's Base64. The generators have fixed seeds,
 * so a failing sequence comes up again on the next run.
 */
#include "credentials/SixBit.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

#include <random>

namespace {

// Appends byte by byte, so zero units are kept, where a C string would end at the first one.
QByteArray Units(std::initializer_list<int> values) {
    QByteArray units;
    for (const int v : values)
        units += char(v);
    return units;
}

// The distribution is over int because the standard does not allow character types there; each
// value is then narrowed to a byte.
QByteArray RandomUnits(std::mt19937& random, int length) {
    std::uniform_int_distribution<int> unit(0, 255);
    QByteArray units;
    for (int i = 0; i < length; ++i)
        units += char(unit(random));
    return units;
}

// Checked in both directions, so the text must be exactly what the encoder gives. Units 0, 16, 131
// are the bits 000000 000001 000010 000011, positions 0 to 3, hence "ABCD".
struct PackedCase {
    const char* name;
    QByteArray units;
    QString text;
};

// Expected texts written out by hand from the alphabet's positions.
const PackedCase PackedCases[] = {
    {"empty", Units({}), ""},
    {"one zero unit gives two first characters", Units({0}), "AA"},
    {"one 255 unit gives positions 63 and 48", Units({255}), "/w"},
    {"three units give positions 0 1 2 3", Units({0, 16, 131}), "ABCD"},
    {"two units give three characters", Units({255, 255}), "//8"},
    {"four units give six characters", Units({0, 0, 0, 0}), "AAAAAA"},
    {"lower-case letters are their own positions", Units({0x69, 0xB7, 0x1D}), "abcd"},
};

TEST(SixBit, EncodesAndDecodesTheKnownCases) {
    for (const PackedCase& c : PackedCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SixBitEncode(c.units), c.text);
        EXPECT_EQ(SixBitDecode(c.text), c.units);
    }
}

// Decoded only, as these texts are not what encoding the units would give. "//9" holds 18 bits:
// two units of 255 and a pending 01 that is dropped, while the encoder writes "//8".
struct DecodeCase {
    const char* name;
    QString text;
    QByteArray units;
};

// The dotless ı is U+0131 and İ is U+0130. Cut to their low byte they would pass for the digits 1
// and 0, so the decoder has to compare whole characters.
const DecodeCase DecodeCases[] = {
    {"one character is not a unit", "A", Units({})},
    {"trailing pending bits are dropped", "//9", Units({255, 255})},
    {"a trailing = is ignored", "ABCD=", Units({0, 16, 131})},
    {"a trailing space is ignored", "ABCD ", Units({0, 16, 131})},
    {"a foreign character in the middle cuts the result", "ABCD#ABCD", Units({0, 16, 131})},
    {"a cut leaves only whole units", "AB=CD", Units({0})},
    {"a foreign first character gives nothing", "=ABCD", Units({})},
    {"a non-ASCII letter is foreign", QString::fromUtf8("ABCDıABCD"), Units({0, 16, 131})},
    {"a letter with its case changed outside ASCII is foreign", QString::fromUtf8("ABCDİ"),
     Units({0, 16, 131})},
    {"a NUL character is foreign", QString("AB") + QChar(0) + "CD", Units({0})},
};

TEST(SixBit, DecodingStopsAtTheFirstForeignCharacter) {
    for (const DecodeCase& c : DecodeCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SixBitDecode(c.text), c.units);
    }
}

TEST(SixBit, EveryUnitSequenceSurvivesEncodingAndDecoding) {
    std::mt19937 random(20240601);
    for (int length = 0; length <= 10; ++length) {
        for (int round = 0; round < 200; ++round) {
            const QByteArray units = RandomUnits(random, length);
            ASSERT_EQ(SixBitDecode(SixBitEncode(units)), units) << units.toHex().constData();
        }
    }
    for (const int length : {63, 64, 65, 255, 256, 1000}) {
        const QByteArray units = RandomUnits(random, length);
        ASSERT_EQ(SixBitDecode(SixBitEncode(units)), units) << "length " << length;
    }
}

TEST(SixBit, EncodingMatchesBase64WithoutFiller) {
    std::mt19937 random(7);
    // Covers all three remainders of a length divided by 3, which decide how many characters the
    // last group gets.
    for (int length = 0; length <= 100; ++length) {
        const QByteArray units = RandomUnits(random, length);
        const QString base64 = QString::fromLatin1(units.toBase64(QByteArray::OmitTrailingEquals));
        ASSERT_EQ(SixBitEncode(units), base64) << units.toHex().constData();
    }
}

TEST(SixBit, AlphabetIsSixtyFourDistinctCharactersSafeInAnIniValue) {
    ASSERT_EQ(SixBitAlphabet.size(), 64u);
    const std::string_view unsafe = " \t\r\n\"'=;[]#";
    for (size_t i = 0; i < SixBitAlphabet.size(); ++i) {
        const char c = SixBitAlphabet[i];
        EXPECT_TRUE(c > ' ' && c < 127) << "position " << i;
        EXPECT_EQ(unsafe.find(c), std::string_view::npos) << "position " << i;
        // find gives the first position of a character, so a repeated one reports an earlier index
        // than its own.
        EXPECT_EQ(SixBitAlphabet.find(c), i) << "position " << i << " repeats";
    }
}

} // namespace
