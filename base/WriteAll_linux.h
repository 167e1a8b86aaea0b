#pragma once
#include <sys/types.h>

#include <cstddef>

// Writes size bytes to fd from offset on, whatever number of bytes each call takes and through
// interrupted calls; false when the system refuses (errno says why).
bool WriteAll(int fd, const void* bytes, size_t size, off_t offset = 0);
