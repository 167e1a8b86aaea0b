#pragma once
#include <QString>

#include <functional>

// The login read at start: set once from Bilgiler.ini and by nothing else, read by the page
// rules, and wiped when the program ends. The password is held in plain text in memory only.
extern QString StoredUserName;
extern QString StoredPassword;

// Starts reading Bilgiler.ini (and unsealing its password, a Secret Service round trip of at most
// a few seconds) on a worker thread, so that neither the engine's first navigation nor the window
// waits for it. Once the read has finished, `arrived` runs on the main thread; it is expected to
// take the read with AwaitLoadedCredentials.
void StartLoadingCredentials(std::function<void()> arrived);

// Whether the read has been taken (its login set, or its error raised).
bool CredentialsLoaded();

// Sets the loaded login from that read, waiting for it if it is still running; a read error is
// raised here. Later calls do nothing.
void AwaitLoadedCredentials();

// Takes a read not yet taken (its error is shown like any other), then overwrites the memory that
// held the login and empties it.
void WipeLoadedCredentials();
