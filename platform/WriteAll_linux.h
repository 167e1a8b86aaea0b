#pragma once
#include <cstddef>

// Writes all `size` bytes to `fd` at its position, going on after short writes and interrupted
// calls. False when a write fails; errno then tells why.
bool WriteAll(int fd, const void* bytes, std::size_t size);
