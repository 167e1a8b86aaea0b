/*
 * Converts a whole INI file between its bytes on disk and the UTF-8 text the engine edits.
 * DecodeIniFile picks the encoding from the first two bytes and, for UTF-16, sends each unit
 * through Utf16ToUtf8; EncodeIniFile takes the same IniFileText back through Utf8ToUtf16. The
 * encoding and the stray byte must therefore travel with the text from one call to the other.
 * IniPadding stands apart and only builds filler in a given encoding.
 */
#include "inifile/IniTextEncoding.h"

namespace {

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The caller makes sure that at + 1 is inside the bytes. The uchar casts keep bytes from 0x80 up
// from being sign-extended into the other half.
char16_t UnitAt(const QByteArray& bytes, qsizetype at, bool bigEndian) {
    const auto first = uchar(bytes[at]);
    const auto second = uchar(bytes[at + 1]);
    return char16_t(bigEndian ? first << 8 | second : second << 8 | first);
}

void AppendUnit(QByteArray& out, char16_t unit, bool bigEndian) {
    const char high = char(unit >> 8);
    const char low = char(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
}

// UTF-8's form of any code point up to U+10FFFF, surrogates included (they stand for lone ones).
void AppendUtf8(QByteArray& out, char32_t point) {
    if (point < 0x80) {
        out += char(point);
    } else if (point < 0x800) {
        out += char(0xC0 | point >> 6);
        out += char(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += char(0xE0 | point >> 12);
        out += char(0x80 | (point >> 6 & 0x3F));
        out += char(0x80 | (point & 0x3F));
    } else {
        out += char(0xF0 | point >> 18);
        out += char(0x80 | (point >> 12 & 0x3F));
        out += char(0x80 | (point >> 6 & 0x3F));
        out += char(0x80 | (point & 0x3F));
    }
}

QByteArray Utf16ToUtf8(const QByteArray& bytes, bool bigEndian) {
    QByteArray out;
    // Three bytes per unit is the worst case; a surrogate pair needs four for its two units.
    out.reserve(bytes.size() / 2 * 3);
    // Rounds down to whole units: of 7 bytes, 6 are converted and DecodeIniFile keeps the last.
    const qsizetype end = bytes.size() & ~qsizetype(1);
    for (qsizetype at = 0; at < end; at += 2) {
        const char16_t unit = UnitAt(bytes, at, bigEndian);
        if (IsHighSurrogate(unit) && at + 2 < end) {
            const char16_t next = UnitAt(bytes, at + 2, bigEndian);
            if (IsLowSurrogate(next)) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                AppendUtf8(out, 0x10000 + (char32_t(unit - 0xD800) << 10) + (next - 0xDC00));
                at += 2;
                continue;
            }
        }
        AppendUtf8(out, unit);
    }
    return out;
}

// The next code point of the engine's bytes; a byte that starts no sequence is U+FFFD. Only the
// engine's own edits (valid UTF-8) stand between the sequences made above.
char32_t NextPoint(const QByteArray& text, qsizetype& at) {
    // The lead byte is consumed even when the sequence turns out bad, so the caller's loop always
    // advances.
    const auto lead = uchar(text[at++]);
    int more = 0;
    char32_t point = 0;
    if (lead < 0x80)
        return lead;
    if (lead >= 0xC0 && lead < 0xE0) {
        more = 1;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        more = 2;
        point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        more = 3;
        point = lead & 0x07;
    } else {
        return 0xFFFD;
    }
    if (at + more > text.size())
        return 0xFFFD;
    // All continuation bytes are checked before any is consumed, so a byte that breaks the
    // sequence is read again as a lead of its own.
    for (int i = 0; i < more; ++i) {
        if ((uchar(text[at + i]) & 0xC0) != 0x80)
            return 0xFFFD;
    }
    for (int i = 0; i < more; ++i)
        point = point << 6 | (uchar(text[at++]) & 0x3F);
    // Surrogates pass through here on purpose: Utf8ToUtf16 writes them back as the single units
    // they came from.
    return point > 0x10FFFF ? 0xFFFD : point;
}

QByteArray Utf8ToUtf16(const QByteArray& text, bool bigEndian) {
    QByteArray out;
    out.reserve(text.size() * 2);
    qsizetype at = 0;
    while (at < text.size()) {
        const char32_t point = NextPoint(text, at);
        if (point >= 0x10000) {
            // The reverse of the pairing in Utf16ToUtf8: 0x1F600 leaves 0xF600, which splits into
            // D83D and DE00.
            AppendUnit(out, char16_t(0xD800 + ((point - 0x10000) >> 10)), bigEndian);
            AppendUnit(out, char16_t(0xDC00 + ((point - 0x10000) & 0x3FF)), bigEndian);
        } else {
            AppendUnit(out, char16_t(point), bigEndian);
        }
    }
    return out;
}

} // namespace

IniFileText DecodeIniFile(const QByteArray& bytes) {
    IniFileText file;
    if (bytes.startsWith("\xFF\xFE"))
        file.encoding = IniEncoding::Utf16LE;
    else if (bytes.startsWith("\xFE\xFF"))
        file.encoding = IniEncoding::Utf16BE;
    if (file.encoding == IniEncoding::Utf8) {
        file.text = bytes;
        return file;
    }
    // The mark becomes UTF-8's, which the engine knows to skip.
    file.text = Utf16ToUtf8(bytes, file.encoding == IniEncoding::Utf16BE);
    if (bytes.size() % 2 != 0)
        file.strayByte = bytes.right(1);
    return file;
}

QByteArray EncodeIniFile(const IniFileText& file) {
    if (file.encoding == IniEncoding::Utf8)
        return file.text;
    // The stray byte goes last, after any text the engine added, so the units before it stay
    // aligned.
    return Utf8ToUtf16(file.text, file.encoding == IniEncoding::Utf16BE) + file.strayByte;
}

QByteArray IniPadding(IniEncoding encoding, qsizetype size) {
    switch (encoding) {
    case IniEncoding::Utf16LE:
        // The length is given because the literal holds a zero byte. An odd size rounds up to a
        // whole unit: 5 gives 6 bytes.
        return QByteArray(" \0", 2).repeated((size + 1) / 2);
    case IniEncoding::Utf16BE:
        return QByteArray("\0 ", 2).repeated((size + 1) / 2);
    case IniEncoding::Utf8:
        break;
    }
    return QByteArray(size, ' ');
}
