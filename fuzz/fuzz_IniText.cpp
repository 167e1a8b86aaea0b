// The INI engine reads Bilgiler.ini, a file that editors, other programs and people change.
// Input: a first line "section<TAB>key<TAB>value" (a CR before its LF dropped; the value may hold
// more tabs) that names one write, and the rest of the input as the file's bytes. When the first
// line has fewer than two tabs, the input is only parsed.
//
// Properties, from inifile/IniText.h:
// - Any bytes parse; a value read is at most IniMaxValueLength characters and starts with no
//   blank.
// - A write is refused with ERuntimeError or reads back. It must be refused for a value or a name
//   with a line break, and must not be for plain names (below) and a value without one.
// - The value read back is the written one without surrounding spaces and tabs, cut to its first
//   IniMaxValueLength characters (one fewer where the cut would split a surrogate pair).
// - Every other line stays byte-identical. A key that was there changes on its own line only,
//   behind the same name and "="; a missing key arrives as a block of one or two new lines (key,
//   or section and key) in the text's own line ending (LF when it has none), and only a last
//   line without a line ending may gain one.
// - Writing the same value again changes nothing, for a value that starts with no blank (the
//   blanks after "=" are kept, and a leading blank of the value would add to them).
//
// - Spaces after the text (what a save in place cut short leaves) change no value read.
// - The same bytes as the body of a UTF-16 file (IniTextEncoding.h), in one byte order or the
//   other as the input's length falls: the file comes back byte for byte, the engine's properties
//   hold on its UTF-8 form, and what a write makes of it comes back from UTF-16 unchanged.
//
// Names and values are decoded from UTF-8, a byte order mark at their start kept, so they hold
// no lone surrogates: a QString with one has no UTF-8 form to store.

#include "base/RuntimeError.h"
#include "fuzz/FuzzCheck.h"
#include "inifile/IniText.h"
#include "inifile/IniTextEncoding.h"

#include <QStringDecoder>

#include <optional>
#include <vector>

namespace {

struct Request {
    QString section;
    QString key;
    QString value;
};

QString FromUtf8KeepingBom(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes);
}

std::optional<Request> ParseRequest(const QByteArray& line) {
    const qsizetype firstTab = line.indexOf('\t');
    const qsizetype secondTab = firstTab < 0 ? -1 : line.indexOf('\t', firstTab + 1);
    if (secondTab < 0)
        return std::nullopt;
    return Request{FromUtf8KeepingBom(line.left(firstTab)),
                   FromUtf8KeepingBom(line.mid(firstTab + 1, secondTab - firstTab - 1)),
                   FromUtf8KeepingBom(line.mid(secondTab + 1))};
}

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

bool HasLineBreak(const QString& s) {
    return s.contains(u'\n') || s.contains(u'\r');
}

QString TrimBlanks(const QString& s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && IsBlank(s[begin]))
        ++begin;
    while (end > begin && IsBlank(s[end - 1]))
        --end;
    return s.mid(begin, end - begin);
}

// A name that no reading of an INI line can take for another one.
bool IsPlainName(const QString& name) {
    return !name.isEmpty() && !IsBlank(name.front()) && !IsBlank(name.back()) &&
           !HasLineBreak(name) && name.front() != QChar(0xFEFF);
}

bool IsPlainSection(const QString& section) {
    return (section.isEmpty() || IsPlainName(section)) && !section.contains(u']');
}

bool IsPlainKey(const QString& key) {
    return IsPlainName(key) && !key.contains(u'=') && !QStringLiteral(";#[").contains(key.front());
}

void CheckRead(const std::optional<QString>& value) {
    if (!value)
        return;
    Require(value->size() <= IniMaxValueLength, "a value reads as at most 2047 characters");
    Require(value->isEmpty() || !IsBlank(value->front()), "a value reads without leading blank");
}

// What reading back a written value gives.
QString ExpectedReadBack(const QString& written) {
    const QString value = TrimBlanks(written);
    if (value.size() <= IniMaxValueLength)
        return value;
    const bool pairAtCut = value[IniMaxValueLength - 1].isHighSurrogate();
    return value.left(pairAtCut ? IniMaxValueLength - 1 : IniMaxValueLength);
}

// The lines of a text, each with its LF; the last one may have none.
std::vector<QByteArray> SplitLines(const QByteArray& text) {
    std::vector<QByteArray> lines;
    qsizetype begin = 0;
    while (begin < text.size()) {
        const qsizetype newline = text.indexOf('\n', begin);
        const qsizetype next = newline < 0 ? text.size() : newline + 1;
        lines.push_back(text.mid(begin, next - begin));
        begin = next;
    }
    return lines;
}

QByteArray EndingOf(const QByteArray& line) {
    if (line.endsWith("\r\n"))
        return "\r\n";
    return line.endsWith('\n') ? "\n" : "";
}

QByteArray OwnLineEnding(const std::vector<QByteArray>& lines) {
    return !lines.empty() && EndingOf(lines.front()) == "\r\n" ? "\r\n" : "\n";
}

QByteArray NameAndEquals(const QByteArray& line) {
    return line.left(line.indexOf('=') + 1);
}

QString Show(const QByteArray& before, const QByteArray& after) {
    return QStringLiteral("before: %1\nafter:  %2")
        .arg(QString::fromLatin1(before.toHex(' ')), QString::fromLatin1(after.toHex(' ')));
}

void CheckReplacedInPlace(const QByteArray& before, const QByteArray& after) {
    const std::vector<QByteArray> old = SplitLines(before);
    const std::vector<QByteArray> now = SplitLines(after);
    Require(now.size() == old.size(), "replacing a value keeps the number of lines",
            [&] { return Show(before, after); });
    int changed = 0;
    for (size_t i = 0; i < old.size(); ++i) {
        if (now[i] == old[i])
            continue;
        ++changed;
        Require(NameAndEquals(now[i]) == NameAndEquals(old[i]) && !NameAndEquals(old[i]).isEmpty(),
                "the changed line is the key's, behind the same name and =", [&] {
                    return Show(before, after);
                });
        Require(EndingOf(now[i]) == EndingOf(old[i]), "the key's line keeps its line ending",
                [&] { return Show(before, after); });
    }
    Require(changed <= 1, "replacing a value changes one line",
            [&] { return Show(before, after); });
}

bool IsNewLine(const QByteArray& line, const QByteArray& eol, bool isLast) {
    const QByteArray content = line.endsWith(eol) ? line.chopped(eol.size()) : line;
    if (content.contains('\n') || content.contains('\r'))
        return false;
    return line.endsWith(eol) || isLast;
}

// The lines after must be old[0, at) + one or two new lines + old[at, end) for some `at`; only
// old's last line, when it has no line ending, may gain one (and then at == old.size()).
void CheckInsertedBlock(const QByteArray& before, const QByteArray& after) {
    const std::vector<QByteArray> old = SplitLines(before);
    const std::vector<QByteArray> now = SplitLines(after);
    Require(now.size() == old.size() + 1 || now.size() == old.size() + 2,
            "adding a key adds one or two lines", [&] { return Show(before, after); });
    const size_t added = now.size() - old.size();
    const QByteArray eol = OwnLineEnding(old);

    size_t samePrefix = 0;
    while (samePrefix < old.size() && now[samePrefix] == old[samePrefix])
        ++samePrefix;
    if (samePrefix + 1 == old.size() && EndingOf(old.back()).isEmpty() &&
        now[samePrefix] == old.back() + eol)
        ++samePrefix;
    size_t sameSuffix = 0;
    while (sameSuffix < old.size() &&
           now[now.size() - 1 - sameSuffix] == old[old.size() - 1 - sameSuffix])
        ++sameSuffix;

    bool found = false;
    for (size_t at = old.size() - sameSuffix; at <= samePrefix && !found; ++at) {
        found = true;
        for (size_t i = at; i < at + added; ++i)
            found = found && IsNewLine(now[i], eol, i + 1 == now.size());
    }
    Require(found, "adding a key inserts its lines and keeps every other byte",
            [&] { return Show(before, after); });
}

void CheckPadding(const QByteArray& text, const QString& section, const QString& key) {
    const QByteArray padded = text + IniPadding(IniEncoding::Utf8, 3);
    Require(IniReadValue(padded, section, key) == IniReadValue(text, section, key),
            "spaces after the text change no value", [&] { return Show(text, padded); });
}

// The text of a UTF-16 file with `body` after its mark, checked to come back byte for byte.
IniFileText AsUtf16(const QByteArray& body, const char* mark) {
    const QByteArray file = QByteArray(mark, 2) + body;
    IniFileText decoded = DecodeIniFile(file);
    Require(decoded.encoding != IniEncoding::Utf8, "a UTF-16 mark is known");
    Require(EncodeIniFile(decoded) == file, "a UTF-16 file comes back byte for byte",
            [&] { return Show(file, EncodeIniFile(decoded)); });
    return decoded;
}

void CheckWrite(const QByteArray& text, const Request& r);

// One byte order or the other, as the input's length falls: both are covered, each at a time.
const char* MarkFor(const QByteArray& input) {
    return input.size() % 2 ? "\xFF\xFE" : "\xFE\xFF";
}

void CheckUtf16Write(const QByteArray& body, const char* mark, const Request& r) {
    IniFileText file = AsUtf16(body, mark);
    CheckWrite(file.text, r);
    try {
        file.text = IniWriteValue(file.text, r.section, r.key, r.value);
    } catch (const ERuntimeError&) {
        return; // CheckWrite judged the refusal
    }
    const IniFileText back = DecodeIniFile(EncodeIniFile(file));
    Require(back.text == file.text && back.strayByte == file.strayByte,
            "a write into a UTF-16 file comes back from UTF-16 unchanged",
            [&] { return Show(file.text, back.text); });
}

void CheckWrite(const QByteArray& text, const Request& r) {
    const bool hadKey = IniReadValue(text, r.section, r.key).has_value();
    QByteArray written;
    try {
        written = IniWriteValue(text, r.section, r.key, r.value);
    } catch (const ERuntimeError& error) {
        Require(!error.Message().isEmpty(), "a refusal says why");
        Require(HasLineBreak(r.value) || !IsPlainSection(r.section) || !IsPlainKey(r.key),
                "plain names and a value without line break are written",
                [&] { return Units(r.section) + "| " + Units(r.key) + "| " + error.Message(); });
        return;
    }
    Require(!HasLineBreak(r.value) && !HasLineBreak(r.section) && !HasLineBreak(r.key),
            "a line break in a value or a name is refused");

    const std::optional<QString> readBack = IniReadValue(written, r.section, r.key);
    Require(readBack.has_value(), "a written key reads back",
            [&] { return Units(r.section) + "| " + Units(r.key) + "\n" + Show(text, written); });
    Require(*readBack == ExpectedReadBack(r.value), "a written value reads back",
            [&] { return Units(r.value) + "\nread: " + Units(*readBack); });

    if (hadKey)
        CheckReplacedInPlace(text, written);
    else
        CheckInsertedBlock(text, written);

    if (r.value.isEmpty() || !IsBlank(r.value.front()))
        Require(IniWriteValue(written, r.section, r.key, r.value) == written,
                "writing the same value again changes nothing",
                [&] { return Show(text, written); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    CheckRead(IniReadValue(input, QStringLiteral("Login"), QStringLiteral("Username")));
    CheckRead(IniReadValue(input, QStringLiteral("Login"), QStringLiteral("Password")));

    const qsizetype newline = input.indexOf('\n');
    if (newline < 0) {
        const IniFileText file = AsUtf16(input, MarkFor(input));
        CheckRead(IniReadValue(file.text, QStringLiteral("Login"), QStringLiteral("Username")));
        return 0;
    }
    QByteArray requestLine = input.left(newline);
    if (requestLine.endsWith('\r'))
        requestLine.chop(1);
    const std::optional<Request> request = ParseRequest(requestLine);
    if (!request)
        return 0;
    const QByteArray text = input.mid(newline + 1);
    CheckRead(IniReadValue(text, request->section, request->key));
    CheckPadding(text, request->section, request->key);
    CheckWrite(text, *request);
    CheckUtf16Write(text, MarkFor(input), *request);
    return 0;
}
