#pragma once
#include <QString>

#include <chrono>
#include <cstdint>

// Held by TIniFile for its whole life, from before it reads the file to after UpdateFile has
// replaced it, so that two saves of one file follow one another and the later one reads what the
// earlier wrote, whether they come from this program, a second copy of it or another user's. On
// Linux an advisory lock (flock) on the folder that holds the file (a link's final target's
// folder): every saver can open the folder, also one that may not add a file to it. It waits at
// most SaveLockWait for another save to finish.
inline constexpr std::chrono::milliseconds SaveLockWait{10'000};

class SaveLock {
public:
    explicit SaveLock(const QString& fileName);
    ~SaveLock();
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

    // The lock is ours: no other save of the file runs meanwhile.
    bool Held() const { return state_ == State::Held; }
    // The file may be replaced: the lock is ours, or the file system keeps no such locks (then
    // saves go on unlocked, as they always did there). Not when another save kept it all the wait
    // long, or the folder cannot be opened.
    bool AllowsReplace() const { return state_ != State::NotHeld; }

private:
    enum class State { Held, Unsupported, NotHeld };
    State state_ = State::NotHeld;
    std::intptr_t handle_ = -1;
};
