// The program's process kept to itself. Each case runs in a child process: a process once made
// non-dumpable, or given a lower hard limit, stays so.

#include "shell/ProcessHardening.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

struct ChildRun {
    int exitCode = -1; // -1: killed by a signal
    std::string out;
};

// Runs body in a child whose standard output comes back here.
ChildRun InChild(const std::function<int()>& body) {
    int pipeEnds[2];
    EXPECT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        _exit(body());
    }
    close(pipeEnds[1]);
    ChildRun run;
    char buffer[256];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        run.out.append(buffer, size_t(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

TEST(ProcessHardening, ForbidsCoreFilesToTheProcessAndToWhatItStarts) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &limit), 0);
    if (limit.rlim_max == 0)
        GTEST_SKIP() << "core files are already forbidden to this test";
    const ChildRun run = InChild([] {
        // Core files on, as far as this test may turn them on.
        rlimit on{};
        getrlimit(RLIMIT_CORE, &on);
        on.rlim_cur = on.rlim_max;
        setrlimit(RLIMIT_CORE, &on);
        ForbidCoreFiles();
        // A program started afterwards, as the engine's helpers are, sees both limits at 0.
        execl("/bin/sh", "sh", "-c", "ulimit -S -c; ulimit -H -c", static_cast<char*>(nullptr));
        return 127;
    });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "0\n0\n");
}

TEST(ProcessHardening, MakesTheProcessNotDumpable) {
    const ChildRun run = InChild([] {
        const int before = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
        KeepMemoryPrivate();
        const int after = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
        return before * 10 + after;
    });
    EXPECT_EQ(run.exitCode, 10) << "dumpable before, and not after";
}

} // namespace
