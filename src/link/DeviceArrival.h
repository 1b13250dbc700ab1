#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include "base/Interrupter.h"

// Waits for a device to be plugged in: woken by inotify on the folders where
// device nodes appear (a node created, moved in, or its permissions changed,
// as udev does after the kernel made it), never by polling. A folder that
// does not exist yet is waited for through the nearest one above it that does.
class DeviceArrival {
public:
    using Clock = std::chrono::steady_clock;

    // Waits until present() holds, the deadline passes or Interrupt() is
    // called; true when present() held. present() is asked first, and again
    // after every change in the folders.
    bool WaitUntil(const std::vector<std::filesystem::path>& folders, Clock::time_point deadline,
                   const std::function<bool()>& present);
    // Ends the wait in progress and every later one at once (any thread).
    void Interrupt() { m_interrupter.Raise(); }

private:
    Interrupter m_interrupter;
};
