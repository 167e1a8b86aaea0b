#include "platform/IniText.h"

#include "platform/RuntimeError.h"

#include <QStringDecoder>
#include <algorithm>
#include <vector>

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

std::vector<Line> SplitLines(const QByteArray& text) {
    std::vector<Line> lines;
    // A byte order mark left by an editor is not part of the first line's content.
    qsizetype begin = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (begin < text.size()) {
        Line line;
        line.begin = begin;
        const qsizetype newline = text.indexOf('\n', begin);
        line.next = newline < 0 ? text.size() : newline + 1;
        line.end = newline < 0 ? text.size() : newline;
        // Only a CR before the LF is part of the line ending; a lone CR is content.
        if (newline > begin && text[newline - 1] == '\r')
            --line.end;
        Classify(text, line);
        lines.push_back(line);
        begin = line.next;
    }
    return lines;
}

bool NameIs(const QByteArray& text, const Line& line, const QString& name) {
    const QString lineName =
        DecodeUtf8(text.constData() + line.nameBegin, line.nameEnd - line.nameBegin);
    return lineName.compare(name, Qt::CaseInsensitive) == 0;
}

// The lines of the first section of that name: its header, and the end of its body.
struct SectionSpan {
    size_t header;
    size_t end;
};

std::optional<SectionSpan> FindSection(const QByteArray& text, const std::vector<Line>& lines,
                                       const QString& section) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != Line::Kind::Section || !NameIs(text, lines[i], section))
            continue;
        size_t end = i + 1;
        while (end < lines.size() && lines[end].kind != Line::Kind::Section)
            ++end;
        return SectionSpan{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> FindKey(const QByteArray& text, const std::vector<Line>& lines,
                              SectionSpan span, const QString& key) {
    for (size_t i = span.header + 1; i < span.end; ++i) {
        if (lines[i].kind == Line::Kind::Key && NameIs(text, lines[i], key))
            return i;
    }
    return std::nullopt;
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
        throw ERuntimeError(QStringLiteral("Geçersiz bölüm adı: [%1]").arg(section));
    if (HasLineBreak(key) || key.isEmpty() || key.contains(QLatin1Char('=')) ||
        HasOuterBlanks(key) || QStringLiteral(";#[").contains(key.front()))
        throw ERuntimeError(QStringLiteral("Geçersiz anahtar adı: %1").arg(key));
    if (HasLineBreak(value))
        throw ERuntimeError(
            QStringLiteral("[%1] %2 değeri satır sonu içeremez.").arg(section, key));
}

} // namespace

std::optional<QString> IniReadValue(const QByteArray& text, const QString& section,
                                    const QString& key) {
    const std::vector<Line> lines = SplitLines(text);
    const auto span = FindSection(text, lines, section);
    if (!span)
        return std::nullopt;
    const auto at = FindKey(text, lines, *span, key);
    if (!at)
        return std::nullopt;
    const Line& line = lines[*at];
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

QByteArray IniWriteValue(const QByteArray& text, const QString& section, const QString& key,
                         const QString& value) {
    CheckWritable(section, key, value);
    const QByteArray eol = LineEndingOf(text);
    const QByteArray keyLine = key.toUtf8() + '=' + value.toUtf8();
    const std::vector<Line> lines = SplitLines(text);
    QByteArray result = text;

    const auto span = FindSection(text, lines, section);
    if (!span) {
        if (!result.isEmpty() && !result.endsWith('\n'))
            result += eol;
        result += '[' + section.toUtf8() + ']' + eol + keyLine + eol;
        return result;
    }

    if (const auto at = FindKey(text, lines, *span, key)) {
        // Keep the name, "=" and the blanks after it; replace the old value.
        const Line& line = lines[*at];
        const qsizetype begin = SkipBlanks(text, line.valueBegin, line.end);
        result.replace(begin, line.end - begin, value.toUtf8());
        return result;
    }

    // After the section's last key, so that comments and blank lines before the next section
    // stay where they are.
    size_t last = span->header;
    for (size_t i = span->header + 1; i < span->end; ++i) {
        if (lines[i].kind == Line::Kind::Key)
            last = i;
    }
    const Line& line = lines[last];
    if (line.next == line.end)
        result.insert(line.end, eol + keyLine);
    else
        result.insert(line.next, keyLine + eol);
    return result;
}
