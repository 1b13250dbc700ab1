#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace devsim {

// Reads from `fd` until `count` bytes came, `wait` passed, or the other end
// closed; what came. With a wait of zero it takes what is there already.
std::string ReadFor(int fd, std::size_t count, std::chrono::milliseconds wait);

// How a wait for room to write ended.
enum class Room { Free, TimedOut, Stopped };

// Waits until `fd` takes bytes again (or reports an error, which the next
// write tells), the deadline on the monotonic clock passes, or `stopFd`
// (-1: none) becomes readable.
Room WaitForRoom(int fd, int stopFd, std::chrono::steady_clock::time_point deadline);

// Waits until at least `count` bytes are queued for reading on the terminal
// `fd`, without taking them; false when `wait` passes or the line hangs up.
bool WaitForQueued(int fd, int count, std::chrono::milliseconds wait);

}  // namespace devsim
