#pragma once
#include <QString>

// The login read at start: set by FormCreate and by nothing else, read by the page rules, and
// wiped when the program ends. The password is held in plain text in memory only.
extern QString StoredUserName;
extern QString StoredPassword;

// Overwrites the memory that held them, then empties them.
void WipeLoadedCredentials();
