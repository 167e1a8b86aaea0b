#pragma once
#include <QString>
#include <QtGlobal>

// The largest INI file that is read or written. A login file is a few hundred bytes; this is
// generous, and keeps a hostile file from costing the program its memory or its window, while a
// save of a file this size stays quick (bench/ini_engine.cpp measures it).
inline constexpr qint64 IniMaxFileSize = 4 * 1024 * 1024;

// The INI layer's error texts for fileName, raised as EIniFileException.
QString UnableToRead(const QString& fileName);
QString UnableToWriteTo(const QString& fileName);
QString IniFileTooLarge(const QString& fileName);
