#pragma once
#include <sys/types.h>

#include <cstddef>

// Both write every byte, whatever number of bytes each call takes and through interrupted calls;
// false when the system refuses (errno says why, EIO when a write took nothing without a reason).

// At the descriptor's position, which moves on: files, pipes and sockets alike.
bool WriteAll(int fd, const void* bytes, size_t size);

// From offset on, leaving the descriptor's position where it is (files only).
bool WriteAllAt(int fd, const void* bytes, size_t size, off_t offset);
