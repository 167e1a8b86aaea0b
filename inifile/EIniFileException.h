#pragma once
#include "base/RuntimeError.h"

// Raised by TIniFile when the operating system refuses a read or a write, or the file is too
// large; its texts are in IniFileErrors.h.
class EIniFileException : public ERuntimeError {
    using ERuntimeError::ERuntimeError;
};
