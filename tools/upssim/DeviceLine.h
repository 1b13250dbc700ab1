#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "devsim/PseudoTerminal.h"

// The simulated device's end of its link to the tool: a pseudo-terminal
// (with a fake hidraw entry for HID) or the device side of a USB gadget.
// The serving loop waits on Fd(), takes what arrives and writes answers.
class DeviceLine {
public:
    // What one Read found, how a Write ended: as on a pseudo-terminal.
    using Arrival = devsim::PseudoTerminal::Arrival;
    using WriteEnd = devsim::PseudoTerminal::WriteEnd;
    using WriteResult = devsim::PseudoTerminal::WriteResult;

    virtual ~DeviceLine() = default;

    // The descriptor to wait on for what the tool sends; -1 while the device
    // is off the line (vanished or restarting) or takes nothing.
    virtual int Fd() const = 0;
    // Whether the device is on the line at all.
    virtual bool IsOpen() const = 0;
    static constexpr std::size_t READ_ALL = 4096;

    // What the line has, without waiting: at most `most` bytes of data.
    virtual Arrival Read(std::size_t most) = 0;
    // Hands every byte already queued to `take`, until none is left, the line
    // hung up or `take` returns false.
    virtual void TakeQueued(const std::function<bool(std::span<const char>)>& take) = 0;
    // The speed the tool set on the line, in baud; -1 when the line does not
    // tell the device (a USB serial function never learns it).
    virtual int LineBaud() const = 0;

    // Writes the pieces in order, waiting for room until `limit` has passed
    // in all; a readable `stopFd` ends the wait. A line that keeps writes
    // apart (HID reports) takes each piece as one write.
    virtual WriteResult Write(const std::vector<std::string>& pieces, std::chrono::milliseconds limit,
                              int stopFd) = 0;

    // Takes the line back after the tool's end hung up. Throws std::system_error.
    virtual void Reattach() = 0;
    // From now on the line takes nothing more from the tool.
    virtual void Stall() = 0;
    // The device drops off: the tool sees its node go.
    virtual void Unplug() = 0;
    // ... and is back as a new device (a new node), as after a restart.
    // Throws std::system_error.
    virtual void Replug() = 0;
};
