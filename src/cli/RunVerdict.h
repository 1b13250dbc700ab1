#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "cli/ExitCodes.h"
#include "dialog/BatteryTestResult.h"

// How one run (or one unit of a run on several devices) ended: the last
// event of its JSON Lines and the process's exit code.
struct RunVerdict {
    RunVerdict() = default;
    RunVerdict(std::string op, int code, std::string why)
        : operation(std::move(op)), exit(code), reason(std::move(why)) {}

    std::string operation;  // the command: "send", "update", ...
    int exit = EXIT_OK;
    std::string reason;  // why not, when not
    // The device it worked with, when one was opened: the entry's model, its
    // node, and its serial number and port (USB port path, or serial device)
    // as the Prometheus file labels it.
    std::string model;
    std::string node;
    std::string serial;
    std::string port;
    // update --verify: the firmware versions the unit told before and after
    // the update (empty when it told none).
    bool versionChecked = false;
    std::string versionBefore;
    std::string versionAfter;
    // update: the data frames written to the unit and their CRC-32, once
    // the transfer began.
    std::optional<std::uint32_t> sentCrc32;
    std::size_t framesSent = 0;
    // For people, the run's last line (the update's version check): the
    // text output prints it after everything else. Not in JSON, where
    // `reason` says it.
    std::string lastWord;
    // battery-test: the verdict and the readings.
    std::optional<BatteryTestResult> batteryTest;
    // Events of the run's output that could not be written in time.
    std::uint64_t lost = 0;

    bool Ok() const { return exit == EXIT_OK; }
    // "sent 40 data frames, CRC-32 0x1A2B3C4D", once the transfer began; empty before.
    std::string SentFramesText() const;
};
