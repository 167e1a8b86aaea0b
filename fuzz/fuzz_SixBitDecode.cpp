// SixBitDecode reads the Password value of Bilgiler.ini, which anyone who can write to the
// program's folder can change. The input is a text of UTF-16LE code units, so that every unit
// (lone surrogates, and units whose low byte looks like an alphabet letter) reaches the lookup.
//
// Properties, from the packing's definition:
// - decoding stops at the first character outside the alphabet: the result is that of the
//   alphabet prefix alone, and holds floor(6 * prefix length / 8) units;
// - the units carry the prefix's bits: encoding them gives back the prefix's fully used
//   characters;
// - SixBitDecode(SixBitEncode(u)) == u for every u, so in particular for u = SixBitDecode(t).

#include "credentials/SixBit.h"
#include "fuzz/FuzzCheck.h"

namespace {

bool InAlphabet(QChar c) {
    return c.unicode() < 128 && SixBitAlphabet.find(char(c.unicode())) != std::string_view::npos;
}

qsizetype AlphabetPrefixLength(const QString& text) {
    qsizetype length = 0;
    while (length < text.size() && InAlphabet(text[length]))
        ++length;
    return length;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = Utf16FromBytes(data, size);
    const QByteArray units = SixBitDecode(text);

    const qsizetype prefix = AlphabetPrefixLength(text);
    Require(units.size() == prefix * 6 / 8, "one unit per 8 bits of the alphabet prefix",
            [&] { return Units(text); });
    Require(units == SixBitDecode(text.left(prefix)), "decoding stops at a foreign character",
            [&] { return Units(text); });

    const QString packed = SixBitEncode(units);
    const qsizetype fullCharacters = units.size() * 8 / 6;
    Require(packed.left(fullCharacters) == text.left(fullCharacters),
            "the units carry the text's bits", [&] { return Units(text); });
    Require(AlphabetPrefixLength(packed) == packed.size(), "encoding uses the alphabet only",
            [&] { return Units(packed); });
    Require(SixBitDecode(packed) == units, "decode(encode(decode(t))) == decode(t)",
            [&] { return Units(text); });
    return 0;
}
