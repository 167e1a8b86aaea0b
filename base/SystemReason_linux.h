#pragma once
#include <string>

// Why a call of the system failed, in Turkish, for an errno value: from the program's own table,
// whatever the session's locale, since the system's own texts follow it and a desktop may have no
// Turkish locale generated. A value the table does not know is named by its symbol (EXDEV).
std::string SystemReason(int error);
