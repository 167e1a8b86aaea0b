// The loaded login goes into the portal's page as a script, and Bilgiler.ini can hold any text.
// Judged by a real JavaScript engine: the script for any text is the one call
// $("#Password").attr("value", text) and does nothing else.
//
// The input is the text as UTF-16LE code units. "The text" is that exact sequence of units, lone
// surrogates included: a JavaScript string is a sequence of UTF-16 units, and a JSON string can
// carry an unpaired one as a \u escape, so nothing forces the script to change any unit. (The
// program itself never loads one: its texts come from UTF-8 and Latin-1.)

#include "fuzz/FuzzCheck.h"
#include "portal/PageScripts.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QJSValue>

#include <sanitizer/lsan_interface.h>

namespace {

QJSEngine* Engine = nullptr;
// recorder(): {calls, dollar}, a fresh `$` that records its calls and those of attr() on its
// result. names(object): the object's own property names, sorted.
QJSValue Harness;

const char* const HarnessScript = R"js((function () {
    "use strict";
    return {
        recorder: function () {
            const calls = [];
            const dollar = function () {
                calls.push(["$"].concat(Array.prototype.slice.call(arguments)));
                return {
                    attr: function () {
                        calls.push(["attr"].concat(Array.prototype.slice.call(arguments)));
                        return this;
                    }
                };
            };
            return { calls: calls, dollar: dollar };
        },
        names: function (object) {
            return Object.getOwnPropertyNames(object).sort().join("\n");
        }
    };
}))js";

QString GlobalNames() {
    return Harness.property(QStringLiteral("names")).call({Engine->globalObject()}).toString();
}

QString Describe(const QString& text, const QString& script, const QString& what) {
    return QStringLiteral("text: %1\nscript: %2\n%3").arg(Units(text), script, what);
}

// Runs the script and checks what it did.
void Judge(const QString& text, const QString& script) {
    const QJSValue recorder = Harness.property(QStringLiteral("recorder")).call();
    const QJSValue dollar = recorder.property(QStringLiteral("dollar"));
    Engine->globalObject().setProperty(QStringLiteral("$"), dollar);
    const QString globalsBefore = GlobalNames();
    const QJSValue result = Engine->evaluate(script);
    Require(!result.isError(), "the script runs",
            [&] { return Describe(text, script, result.toString()); });

    const QJSValue calls = recorder.property(QStringLiteral("calls"));
    Require(calls.property(QStringLiteral("length")).toInt() == 2,
            "the script makes exactly two calls: $ and attr",
            [&] { return Describe(text, script, calls.toString()); });
    const QJSValue select = calls.property(0);
    Require(select.property(QStringLiteral("length")).toInt() == 2 &&
                select.property(0).toString() == QLatin1String("$") &&
                select.property(1).strictlyEquals(QJSValue(QStringLiteral("#Password"))),
            "$ is called once, with \"#Password\"",
            [&] { return Describe(text, script, select.toString()); });
    const QJSValue attr = calls.property(1);
    Require(attr.property(QStringLiteral("length")).toInt() == 3 &&
                attr.property(0).toString() == QLatin1String("attr") &&
                attr.property(1).strictlyEquals(QJSValue(QStringLiteral("value"))),
            "attr is called once, with \"value\"",
            [&] { return Describe(text, script, attr.toString()); });
    Require(attr.property(2).strictlyEquals(QJSValue(text)), "the value is exactly the text",
            [&] { return Describe(text, script, Units(attr.property(2).toString())); });

    Require(Engine->globalObject().property(QStringLiteral("$")).strictlyEquals(dollar),
            "the script leaves $ alone", [&] { return Describe(text, script, QString()); });
    Require(GlobalNames() == globalsBefore, "the script adds no global",
            [&] { return Describe(text, script, QString()); });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The engine keeps its objects in a heap of its own that LeakSanitizer does not scan, so
    // what they hold would show as leaked; only the engine's allocations are exempt.
    const __lsan::ScopedDisabler engineAllocations;
    // QJSEngine wants an application object; one for the whole run.
    new QCoreApplication(*argc, *argv);
    Engine = new QJSEngine;
    Harness = Engine->evaluate(QString::fromUtf8(HarnessScript)).call();
    Require(!Harness.isError(), "the harness script runs", [&] { return Harness.toString(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = Utf16FromBytes(data, size);
    const QString script = FillScript(QStringLiteral("Password"), text);
    const __lsan::ScopedDisabler engineAllocations;
    Judge(text, script);
    return 0;
}
