#pragma once
// A process stopped while this lives (SIGSTOP stands for a hung daemon), continued after.
#include <csignal>
#include <sys/types.h>

class StoppedProcess {
public:
    explicit StoppedProcess(pid_t pid) : pid_(pid) {
        stopped_ = pid > 0 && ::kill(pid, SIGSTOP) == 0;
    }
    ~StoppedProcess() { Continue(); }
    StoppedProcess(const StoppedProcess&) = delete;
    StoppedProcess& operator=(const StoppedProcess&) = delete;

    void Continue() {
        if (stopped_)
            ::kill(pid_, SIGCONT);
        stopped_ = false;
    }
    bool Stopped() const { return stopped_; }

private:
    pid_t pid_;
    bool stopped_ = false;
};
