#pragma once
// A time bound shared by a series of D-Bus calls: each takes its cancellable (cancelled by a timer
// thread once the bound has passed) and, where it has one, a timeout of what is left. A keyring
// daemon that stops answering then costs the caller the bound, not the bus's 25 s a call.
#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace sealing {

class CallBound {
public:
    explicit CallBound(std::chrono::milliseconds bound);
    ~CallBound();
    CallBound(const CallBound&) = delete;
    CallBound& operator=(const CallBound&) = delete;

    GCancellable* Cancellable() const { return cancellable_; }
    // What is left of the bound, in milliseconds, at least 1 (0 would mean "no timeout").
    int TimeoutMs() const;

private:
    const std::chrono::steady_clock::time_point deadline_;
    GCancellable* const cancellable_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread timer_;
};

// Whether a call failed because the bound passed.
bool OutOfTime(const GError* error);

} // namespace sealing
