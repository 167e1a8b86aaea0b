#include "inifile/IniText.h"

#include "base/RuntimeError.h"
#include "inifile/IniFileErrors.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstring>

namespace {

// A value or name that starts with U+FEFF keeps it: QString::fromUtf8 would drop it as a byte
// order mark. (The file's own mark is skipped before any line is read.)
QString DecodeUtf8(const char* data, qsizetype size) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(data, size));
}

// One line of the text: its content is [begin, end), its line ending [end, next).
struct Line {
    enum class Kind { Section, Key, Other };

    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype next = 0;
    Kind kind = Kind::Other;
    qsizetype nameBegin = 0; // Section, Key: the name, blanks trimmed
    qsizetype nameEnd = 0;
    qsizetype valueBegin = 0; // Key: the first byte after "="
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

qsizetype SkipBlanks(const QByteArray& text, qsizetype from, qsizetype end) {
    while (from < end && IsBlank(text[from]))
        ++from;
    return from;
}

qsizetype TrimBlanksBack(const QByteArray& text, qsizetype begin, qsizetype end) {
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return end;
}

// Searches one line only, so that a large file is still read in linear time.
qsizetype IndexIn(const QByteArray& text, char c, qsizetype from, qsizetype end) {
    const char* begin = text.constData();
    const char* at = std::find(begin + from, begin + end, c);
    return at == begin + end ? -1 : at - begin;
}

void Classify(const QByteArray& text, Line& line) {
    const qsizetype first = SkipBlanks(text, line.begin, line.end);
    if (first == line.end || text[first] == ';' || text[first] == '#')
        return;
    if (text[first] == '[') {
        const qsizetype close = IndexIn(text, ']', first + 1, line.end);
        if (close < 0)
            return;
        line.kind = Line::Kind::Section;
        line.nameBegin = SkipBlanks(text, first + 1, close);
        line.nameEnd = TrimBlanksBack(text, line.nameBegin, close);
        return;
    }
    const qsizetype equals = IndexIn(text, '=', first, line.end);
    if (equals < 0)
        return;
    line.kind = Line::Kind::Key;
    line.nameBegin = first;
    line.nameEnd = TrimBlanksBack(text, first, equals);
    line.valueBegin = equals + 1;
}

// A byte order mark left by an editor is not part of the first line's content.
qsizetype FirstLineBegin(const QByteArray& text) {
    return text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
}

// Reads the line that starts at `begin`; false at the end of the text. Lines are walked, not
// kept: a file of short lines costs no memory beyond its own bytes.
bool ReadLine(const QByteArray& text, qsizetype begin, Line& line) {
    if (begin >= text.size())
        return false;
    line = Line{};
    line.begin = begin;
    const qsizetype newline = text.indexOf('\n', begin);
    line.next = newline < 0 ? text.size() : newline + 1;
    line.end = newline < 0 ? text.size() : newline;
    // Only a CR before the LF is part of the line ending; a lone CR is content.
    if (newline > begin && text[newline - 1] == '\r')
        --line.end;
    Classify(text, line);
    return true;
}

bool IsAscii(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// A name to look for, with its ASCII form when it has one: most names in a file are ASCII, and
// comparing their bytes spares decoding every line.
struct SoughtName {
    explicit SoughtName(const QString& name)
        : text(name), ascii(name.toUtf8()), isAscii(IsAscii(ascii)) {}
    QString text;
    QByteArray ascii;
    bool isAscii;
};

bool NameIs(QByteArrayView bytes, const SoughtName& name) {
    // Case folding maps a non-ASCII character to an ASCII one only in a few cases (the Kelvin
    // sign to "k", the long s to "s"): an ASCII name in the file against an ASCII name compares
    // byte for byte, letters folded; anything else is decoded and compared as Qt does.
    if (name.isAscii && IsAscii(bytes)) {
        return bytes.size() == name.ascii.size() &&
               std::equal(bytes.begin(), bytes.end(), name.ascii.begin(),
                          [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
    }
    return DecodeUtf8(bytes.data(), bytes.size()).compare(name.text, Qt::CaseInsensitive) == 0;
}

// The quick "no" for most lines of a large file: an ASCII name of another length. Kept apart from
// NameIs so that it stays in the walk's loop.
inline bool OtherAsciiLength(QByteArrayView bytes, const SoughtName& name) {
    return name.isAscii && bytes.size() != name.ascii.size() && IsAscii(bytes);
}

// Where a key goes: the first section of that name, the first key of that name in it, and the
// section's last key (its header when it has none).
struct KeyPlace {
    bool sectionFound = false;
    std::optional<Line> key;
    Line lastKey;
};

// Finds the place in one pass over the bytes that reads no line whole: a line is classified from
// its first non-blank byte and its first "=" or "]", and only the lines that turn out to be the
// section's header, the key or the section's last key are read as Lines. The same rules as
// Classify: blanks are spaces and tabs, a CR before the LF ends the line, ";" and "#" start
// comments.
KeyPlace FindKey(const QByteArray& text, const QString& section, const QString& key) {
    const SoughtName sectionName(section);
    const SoughtName keyName(key);
    const char* const base = text.constData();
    const char* const end = base + text.size();
    const auto skipTo = [end](const char* p, char c) {
        while (p < end && *p != c && *p != '\n')
            ++p;
        return p;
    };
    const auto trimmed = [](const char* begin, const char* stop) {
        while (stop > begin && IsBlank(stop[-1]))
            --stop;
        return QByteArrayView(begin, stop - begin);
    };

    KeyPlace place;
    qsizetype lastKeyBegin = -1;
    const char* p = base + FirstLineBegin(text);
    while (p < end) {
        // Runs of empty lines, the bulk of a padded file, in a tight loop.
        if (*p == '\n' || (*p == '\r' && p + 1 < end && p[1] == '\n')) {
            p += *p == '\n' ? 1 : 2;
            continue;
        }
        const char* const lineBegin = p;
        while (p < end && IsBlank(*p))
            ++p;
        if (p == end)
            break;
        const char first = *p;
        if (first == '[') {
            const char* close = skipTo(p + 1, ']');
            if (close < end && *close == ']') {
                if (place.sectionFound)
                    break;
                const char* name = p + 1;
                while (name < close && IsBlank(*name))
                    ++name;
                const QByteArrayView found = trimmed(name, close);
                if (!OtherAsciiLength(found, sectionName) && NameIs(found, sectionName)) {
                    place.sectionFound = true;
                    ReadLine(text, lineBegin - base, place.lastKey);
                }
            }
        } else if (place.sectionFound && first != '\n' && first != ';' && first != '#') {
            const char* equals = skipTo(p, '=');
            if (equals < end && *equals == '=') {
                const QByteArrayView name = trimmed(p, equals);
                if (!OtherAsciiLength(name, keyName) && NameIs(name, keyName)) {
                    place.key.emplace();
                    ReadLine(text, lineBegin - base, *place.key);
                    break;
                }
                lastKeyBegin = lineBegin - base;
                p = equals;
            }
        }
        p = skipTo(p, '\n');
        if (p < end)
            ++p;
    }
    if (!place.key && lastKeyBegin >= 0)
        ReadLine(text, lastKeyBegin, place.lastKey);
    return place;
}

// The file's own line ending (that of its first line), or LF for a text that has none yet.
QByteArray LineEndingOf(const QByteArray& text) {
    const qsizetype newline = text.indexOf('\n');
    return newline > 0 && text[newline - 1] == '\r' ? QByteArray("\r\n") : QByteArray("\n");
}

bool HasLineBreak(const QString& s) {
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

// A name or value that would read back as something else (or as another key) is refused.
// Names are read back trimmed, and a line that starts with ; # or [ is no key: such names would
// be written as something else than they read.
bool HasOuterBlanks(const QString& name) {
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    return !name.isEmpty() && (blank(name.front()) || blank(name.back()));
}

void CheckWritable(const QString& section, const QString& key, const QString& value) {
    if (HasLineBreak(section) || section.contains(QLatin1Char(']')) || HasOuterBlanks(section))
        throw ERuntimeError(InvalidSectionName(section));
    if (HasLineBreak(key) || key.isEmpty() || key.contains(QLatin1Char('=')) ||
        HasOuterBlanks(key) || QStringLiteral(";#[").contains(key.front()))
        throw ERuntimeError(InvalidKeyName(key));
    if (HasLineBreak(value))
        throw ERuntimeError(ValueWithLineBreak(section, key));
}

} // namespace

std::optional<QString> IniReadValue(const QByteArray& text, const QString& section,
                                    const QString& key) {
    const KeyPlace place = FindKey(text, section, key);
    if (!place.key)
        return std::nullopt;
    const Line& line = *place.key;
    const qsizetype begin = SkipBlanks(text, line.valueBegin, line.end);
    const qsizetype end = TrimBlanksBack(text, begin, line.end);
    QString value = DecodeUtf8(text.constData() + begin, end - begin);
    if (value.size() > IniMaxValueLength) {
        // Never keep half of a surrogate pair.
        const bool splitsPair = value[IniMaxValueLength - 1].isHighSurrogate();
        value.truncate(splitsPair ? IniMaxValueLength - 1 : IniMaxValueLength);
    }
    return value;
}

QByteArray IniWriteValue(QByteArray text, const QString& section, const QString& key,
                         const QString& value) {
    CheckWritable(section, key, value);
    const QByteArray eol = LineEndingOf(text);
    const QByteArray keyLine = key.toUtf8() + '=' + value.toUtf8();
    const KeyPlace place = FindKey(text, section, key);
    // Edited in place: a text handed over (moved) is changed without a copy.

    if (!place.sectionFound) {
        if (!text.isEmpty() && !text.endsWith('\n'))
            text += eol;
        text += '[' + section.toUtf8() + ']' + eol + keyLine + eol;
        return text;
    }

    if (place.key) {
        // Keep the name, "=" and the blanks after it; replace the old value.
        const Line& line = *place.key;
        const qsizetype begin = SkipBlanks(text, line.valueBegin, line.end);
        return text.replace(begin, line.end - begin, value.toUtf8());
    }

    // After the section's last key, so that comments and blank lines before the next section
    // stay where they are.
    const Line& line = place.lastKey;
    if (line.next == line.end)
        return text.insert(line.end, eol + keyLine);
    return text.insert(line.next, keyLine + eol);
}
