#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// The INI engine behind TIniFile: pure functions over the file's bytes (UTF-8 text).
//
// - Section and key names are matched without regard to letter case.
// - A value is read as at most IniMaxValueLength characters, with surrounding spaces and tabs
//   trimmed.
// - Writing a key replaces that one value in place, or adds the key (and its section) when it is
//   missing; every other byte of the text (other sections and keys, comments, blank lines, order,
//   line endings) stays as it was. A new line takes the text's own line ending.
// - A section or key that appears twice is read and written at its first appearance.
// - Lines starting with ";" or "#" are comments. Any bytes parse; none is an error.
// - Each call walks the bytes once and keeps no record per line: it costs the text, and a write its
//   result, whatever the lines are.

inline constexpr int IniMaxValueLength = 2047;

// The value of section/key, or nothing when the key (or its section) is missing.
std::optional<QString> IniReadValue(const QByteArray& text, const QString& section,
                                    const QString& key);

// The text with section/key set to value. Raises ERuntimeError for a value with a line break (it
// could add keys or sections of its own), and for names that would read back as others.
// A text moved in is edited in place.
QByteArray IniWriteValue(QByteArray text, const QString& section, const QString& key,
                         const QString& value);
