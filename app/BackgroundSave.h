#pragma once
#include <QString>

#include <exception>
#include <functional>

// A login save on a worker thread: sealing the password asks the keyring, which may take up to
// its bound when the daemon does not answer, and the window answers meanwhile.

// Starts WriteCredentialsTo(filePath, userName, password) on a worker thread, one save at a time
// (the caller starts no second one before `ended` has run). The password is moved to the worker
// and wiped there once the save has ended. Then `ended` runs on the main thread, with the save's
// error or with none.
//
// A save still running when the application object goes is waited for then, after the window
// and the single-instance lock have gone: it ends within the keyring's bound, and a login
// confirmed just before the window was closed is still saved. Its error then has no window to
// be shown in.
void StartBackgroundSave(const QString& filePath, const QString& userName, QString&& password,
                         std::function<void(std::exception_ptr error)> ended);
