#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace devsim {

// Reads from `fd` until `count` bytes came, `wait` passed, or the other end
// closed; what came. With a wait of zero it takes what is there already.
std::string ReadFor(int fd, std::size_t count, std::chrono::milliseconds wait);

// Waits until at least `count` bytes are queued for reading on the terminal
// `fd`, without taking them; false when `wait` passes or the line hangs up.
bool WaitForQueued(int fd, int count, std::chrono::milliseconds wait);

}  // namespace devsim
