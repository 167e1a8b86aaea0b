#include "portal/PageScripts.h"

namespace {

// Whether the unit at i is half of a surrogate pair that is not whole.
bool LoneSurrogate(const QString& text, qsizetype i) {
    const QChar unit = text[i];
    if (unit.isHighSurrogate())
        return i + 1 == text.size() || !text[i + 1].isLowSurrogate();
    if (unit.isLowSurrogate())
        return i == 0 || !text[i - 1].isHighSurrogate();
    return false;
}

// The text as a JavaScript string literal, written unit by unit straight into the script, which
// has room for it already: the script is the one copy of the text this makes (no encoder's
// buffers, no temporary strings), and its caller wipes it. JSON's escapes, and \u escapes for
// the two line separators and for lone surrogates, so that the literal is exactly the text.
void AppendStringLiteral(QString& script, const QString& text) {
    static constexpr char Hex[] = "0123456789abcdef";
    script += u'"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        switch (unit) {
        case u'"':
            script += u"\\\"";
            continue;
        case u'\\':
            script += u"\\\\";
            continue;
        case u'\n':
            script += u"\\n";
            continue;
        case u'\r':
            script += u"\\r";
            continue;
        case u'\t':
            script += u"\\t";
            continue;
        default:
            break;
        }
        if (unit < 0x20 || unit == 0x2028 || unit == 0x2029 || LoneSurrogate(text, i)) {
            script += u"\\u";
            for (const int shift : {12, 8, 4, 0})
                script += QChar(Hex[(unit >> shift) & 0xf]);
        } else {
            script += QChar(unit);
        }
    }
    script += u'"';
}

} // namespace

QString FillScript(const QString& elementId, const QString& value) {
    QString script;
    // Room for every unit escaped: the string never moves while it is written.
    script.reserve(elementId.size() + 6 * value.size() + 32);
    script += u"$(\"#";
    script += elementId;
    script += u"\").attr(\"value\", ";
    AppendStringLiteral(script, value);
    script += u");";
    return script;
}
