#pragma once
#include <optional>
#include <sys/types.h>

// The user whose process holds the other end of an accepted loopback TCP connection over IPv4
// (the relay's), from the kernel's socket table; none when the kernel does not say.
std::optional<uid_t> LoopbackPeerUser(int acceptedFd);
