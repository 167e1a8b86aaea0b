#pragma once
#include "launcher/LaunchError.h"

namespace launcher {

// Tells why the program did not start: on stderr always, and in a message box when there is a
// display (a start from the desktop's menu has no terminal to read).
void ShowLauncherMessage(const LaunchError& error, int argc, char* argv[]);

} // namespace launcher
