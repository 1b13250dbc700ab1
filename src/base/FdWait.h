#pragma once

#include <chrono>

// The outcome of waiting on one file descriptor.
enum class FdWait { Ready, TimedOut, Gone, Interrupted };

// poll() on fd until `events` are possible or the deadline on the monotonic
// clock passes; interrupted polls resume with the time that is left. A
// hang-up or error on fd is Gone, told apart from a time-out: a device that
// vanished reports it at once, and waiting on would only spin. When
// `interruptFd` (an Interrupter's) is readable, the wait is Interrupted.
FdWait WaitForFd(int fd, short events, std::chrono::steady_clock::time_point deadline, int interruptFd = -1);
