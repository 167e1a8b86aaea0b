// The menu's command: keeps a private copy of the installed program in the user's own folder
// and runs it from there (README.md beside this file says why, and what is checked).

#include "launcher/CopyProgram.h"
#include "launcher/FolderChecks.h"
#include "launcher/LaunchError.h"
#include "launcher/LauncherMessage.h"
#include "launcher/RunCopy.h"

int main(int argc, char* argv[]) {
    try {
        const launcher::InstalledProgram installed = launcher::OpenInstalledProgram();
        const launcher::PrivateFolder folder = launcher::OpenPrivateFolder();
        launcher::RefreshCopy(folder, installed);
        launcher::RunCopy(folder, argv);
    } catch (const launcher::LaunchError& error) {
        launcher::ShowLauncherMessage(error, argc, argv);
    }
    return 1;
}
