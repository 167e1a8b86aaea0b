#pragma once
#include <QtGlobal>

// The largest INI file that is read or written. A login file is a few hundred bytes; this is
// generous, and keeps a hostile file from costing the program its memory or its window, while a
// save of a file this size stays quick (bench/ini_engine.cpp measures it).
inline constexpr qint64 IniMaxFileSize = 4 * 1024 * 1024;
