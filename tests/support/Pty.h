#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/UniqueFd.h"

// A pseudo-terminal pair standing in for a device: the code under test opens
// the slave path, the test plays the device on the master end. The master is
// raw and non-blocking. Throws std::runtime_error when no pair can be had.
class Pty {
public:
    Pty();

    int Master() const { return m_master.Get(); }
    const std::string& SlavePath() const { return m_slavePath; }

    // A further descriptor on the slave end (raw is not forced; non-blocking,
    // no controlling terminal). Opened before the code under test takes the
    // port, it can watch the line: its settings, its input queue.
    UniqueFd OpenSlave() const;

    // Writes all of `bytes` to the master (the device sends them).
    bool Send(std::string_view bytes,
              std::chrono::milliseconds deadline = std::chrono::seconds(5)) const;
    // What the slave side wrote: up to `count` bytes, fewer when the deadline
    // passes or the slave side is closed.
    std::string Receive(std::size_t count,
                        std::chrono::milliseconds deadline = std::chrono::seconds(5)) const;

    // The device goes away: the slave side sees a hang-up.
    void CloseMaster() { m_master.Reset(); }

private:
    UniqueFd m_master;
    std::string m_slavePath;
};

// Puts a terminal into raw mode (no echo, no line editing, 8 bits); true on success.
bool MakeRaw(int fd);

// Waits until `fd` is readable (or reports a hang-up or error); false at the deadline.
bool WaitReadable(int fd, std::chrono::milliseconds deadline);

// Reads from `fd` until `count` bytes came, the deadline passed, or the other
// end closed; what came.
std::string ReadFor(int fd, std::size_t count, std::chrono::milliseconds deadline);

// Waits until at least `count` bytes are queued for reading on the terminal
// `fd` (without taking them); false at the deadline.
bool WaitForQueued(int fd, int count, std::chrono::milliseconds deadline);
