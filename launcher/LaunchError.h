#pragma once
#include <QString>

#include <string>

namespace launcher {

// A reason not to start, for the person in front of the screen. Thrown where it happens; main
// shows it.
struct LaunchError {
    QString message;
};

// The messages, in Turkish (their words: CashierTexts.h). Where an errno value is given, its
// reason comes from the program's own table (base/SystemReason_linux.h): the launcher sets no
// locale, and a minimal system has no Turkish one.
LaunchError Failed(const std::string& path, int error);
// Failed, or NoSpace for the folder when the error is that there is no room.
LaunchError FailedToWrite(const std::string& folder, int error);
LaunchError NoSpace(const std::string& folder);
// A folder that someone other than the user could change; `why` says how.
LaunchError Unsafe(const std::string& path, const QString& why);
LaunchError UnsafeHome(const std::string& path);
// HOME names another user's home: not the cashier's to remove.
LaunchError ForeignHome(const std::string& path);
LaunchError NoHome();
// The folder's file system runs no programs (mounted noexec).
LaunchError NoExec(const std::string& folder);
LaunchError MissingInstallation(const std::string& path, int error);

} // namespace launcher
