#include "launcher/RunCopy.h"

#include "launcher/LaunchError.h"
#include "launcher/ProgramName.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace launcher {

void RunCopy(const PrivateFolder& folder, char* argv[]) {
    struct statvfs volume {};
    if (fstatvfs(folder.fd.get(), &volume) == 0 && (volume.f_flag & ST_NOEXEC))
        throw NoExec(folder.path);
    std::string copy = folder.path + "/" + ProgramName;
    std::vector<char*> arguments{copy.data()};
    for (char** argument = argv + 1; *argument; ++argument)
        arguments.push_back(*argument);
    arguments.push_back(nullptr);
    // By path: every folder on it is the user's or root's and writable by no one else, so only
    // the user could change what it names.
    execv(copy.c_str(), arguments.data());
    throw errno == EACCES ? NoExec(folder.path) : Failed(copy, errno);
}

} // namespace launcher
