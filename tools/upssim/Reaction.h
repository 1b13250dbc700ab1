#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// What the simulated device does about one message or one change of the line.
struct Reaction {
    // For the speed log: "command Q1", "frame 3", "end", "line"; empty = nothing.
    std::string event;
    // Each answer goes out on its own: its own input report(s) over HID.
    std::vector<std::string> answers;
    // The device drops off the bus (HID) or the line (RS232) instead of answering.
    bool vanish = false;
    // After the answers, the line stops taking the tool's output for good.
    bool stall = false;
    // How long the device takes before it answers, beyond the usual delay.
    std::chrono::milliseconds pause{0};
    // The device restarts off the line (its node goes) and comes back after
    // this long, as a device that is plugged in anew.
    std::optional<std::chrono::milliseconds> restart{};
    // Set: from now on the device sends these bytes over and over, as fast as
    // the line takes them (empty: it stops streaming). Unset: as before.
    std::optional<std::string> stream{};
};
