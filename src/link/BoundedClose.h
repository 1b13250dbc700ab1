#pragma once

#include <chrono>

#include "base/UniqueFd.h"

// Closes a serial port that still holds output its device never took,
// without the kernel's wait for it. A tty driver's close waits up to its
// closing_wait (30 s by default) until its transfers in flight complete, and
// a discard (TCOFLUSH) does not end those of a USB serial driver (cdc-acm in
// Linux 6.1); only root may shorten the wait (TIOCSSERIAL). The wait ends at
// a signal, so a timer of this thread's own sends one, again and again, from
// `bound` on; its handler does nothing, and a signal that comes after the
// close is taken away before this returns.
void BoundedClose(UniqueFd& fd, std::chrono::milliseconds bound);
