#include "portal/PageScripts.h"

#include <QJSEngine>
#include <gtest/gtest.h>

#include <ostream>

namespace {

// Runs a fill script in a JavaScript engine whose `$` records what the script asks of it.
struct FillResult {
    // Either error is empty and the other three describe the single attr call, or error tells what
    // went wrong and the others are empty.
    QString selector, attribute, value, error;
};

FillResult RunFillScript(const QString& script) {
    QJSEngine engine;
    // The stub offers attr and nothing else, so a script that calls another method on the result
    // throws and ends up as an error.
    engine.evaluate(R"(
        var calls = [];
        function $(selector) {
            return { attr: function (name, value) { calls.push([selector, name, value]); } };
        })");
    // A syntax error or an uncaught exception comes back as the result value, not as a C++
    // exception.
    const QJSValue result = engine.evaluate(script);
    if (result.isError())
        return {{}, {}, {}, result.toString()};
    const QJSValue calls = engine.globalObject().property("calls");
    // Exactly one call is accepted. Without escaping, the text "); calls.push(1); (" would close
    // the literal and add an entry of its own, giving "calls: 2".
    if (calls.property("length").toInt() != 1)
        return {{}, {}, {}, "calls: " + QString::number(calls.property("length").toInt())};
    const QJSValue call = calls.property(0);
    return {
        call.property(0).toString(), call.property(1).toString(), call.property(2).toString(), {}};
}

TEST(HideSubMenuScript, IsTheExactStatement) {
    EXPECT_EQ(HideSubMenuScript, R"($("#mainPageSubMenu").hide();)");
    EXPECT_EQ(HideSubMenuScript.size(), 29);
}

TEST(FillScript, HasTheShapeOfOneAttrCall) {
    EXPECT_EQ(FillScript("UserName", "kasa@firma.example"),
              R"($("#UserName").attr("value", "kasa@firma.example");)");
}

} // namespace

// A text case names its text, in UTF-8, rather than its bytes.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The parameter is the text itself, with no name beside it, so GoogleTest numbers these cases.
class FillScriptValue : public testing::TestWithParam<QString> {};

TEST_P(FillScriptValue, SetsExactlyTheTextAsTheAttributeValue) {
    const FillResult result = RunFillScript(FillScript("Password", GetParam()));
    ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_EQ(result.selector, "#Password");
    EXPECT_EQ(result.attribute, "value");
    EXPECT_EQ(result.value, GetParam());
}

// The NUL is built from a QChar because a C string would end at it.
INSTANTIATE_TEST_SUITE_P(HostileAndOrdinaryTexts, FillScriptValue,
                         testing::Values(QString("gizli"), QString(""), QString("\"quoted\""),
                                         QString("back\\slash"), QString("line\nbreak\r\n"),
                                         QString("tab\tend"),
                                         QString("sep") + QChar(0x2028) + "ara" + QChar(0x2029),
                                         QString("</script><script>alert(1)</script>"),
                                         QString("\"); calls.push(1); (\""),
                                         QString("'single' `back` ${x}"), QString("şİıĞüÖç €"),
                                         QString(QChar(0)) + "nul", QString("\x01\x1f\x7f"),
                                         QString::fromUtf8("\xF0\x9F\x94\x91")));

// JSON allows U+2028 and U+2029 unescaped in a string, while JavaScript before ES2019 treats them
// as line ends there. A newer engine accepts them raw, so running the script would not prove the
// escape; its text is examined instead.
TEST(FillScript, EscapesTheLineSeparatorsThatJsonLeavesRaw) {
    const QString script = FillScript("Password", QString(QChar(0x2028)) + QChar(0x2029));
    EXPECT_FALSE(script.contains(QChar(0x2028)));
    EXPECT_FALSE(script.contains(QChar(0x2029)));
    EXPECT_TRUE(script.contains("\\u2028\\u2029"));
}

} // namespace
