/*
 * A timer thread cancels the shared cancellable at the deadline unless the destructor wakes it
 * first.
 */
#include "sealing/keyring/CallBound_linux.h"

#include <algorithm>

namespace sealing {

CallBound::CallBound(std::chrono::milliseconds bound)
    : deadline_(std::chrono::steady_clock::now() + bound), cancellable_(g_cancellable_new()) {
    timer_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        if (!done_.wait_until(lock, deadline_, [this] { return finished_; }))
            g_cancellable_cancel(cancellable_);
    });
}

CallBound::~CallBound() {
    {
        const std::lock_guard lock(mutex_);
        finished_ = true;
    }
    done_.notify_one();
    // The join comes before the unref because the timer may still be cancelling the object.
    timer_.join();
    g_object_unref(cancellable_);
}

int CallBound::TimeoutMs() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline_ - std::chrono::steady_clock::now());
    return int(std::max<std::chrono::milliseconds::rep>(left.count(), 1));
}

// A call can run out either way: cancelled by the timer, or by its own D-Bus timeout.
bool OutOfTime(const GError* error) {
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
}

} // namespace sealing
