#pragma once
#include <sys/types.h>

#include <cstddef>

// Each moves every byte, whatever number of bytes each call takes and through interrupted calls;
// false when the system refuses (errno says why) or the file ends first, or a write takes nothing
// (errno EIO for those two).

// At the descriptor's position, which moves on: files, pipes and sockets alike.
bool WriteAll(int fd, const void* bytes, size_t size);
bool ReadAll(int fd, void* bytes, size_t size);

// From offset on, leaving the descriptor's position where it is (files only).
bool WriteAllAt(int fd, const void* bytes, size_t size, off_t offset);
bool ReadAllAt(int fd, void* bytes, size_t size, off_t offset);
