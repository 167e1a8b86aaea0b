#pragma once
#include <QString>

// The login read at start: set once from Bilgiler.ini and by nothing else, read by the page
// rules, and wiped when the program ends. The password is held in plain text in memory only.
extern QString StoredUserName;
extern QString StoredPassword;

// Starts reading Bilgiler.ini (and unsealing its password, a Secret Service round trip) on a
// worker thread, so that it overlaps the engine's first navigation instead of holding up the
// thread that drives the engine.
void StartLoadingCredentials();

// Sets the loaded login from that read, waiting for it if it is still running; a read error is
// raised here. Called before anything uses the loaded login; later calls do nothing.
void AwaitLoadedCredentials();

// Overwrites the memory that held them, then empties them.
void WipeLoadedCredentials();
