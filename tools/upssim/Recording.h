#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "SimOptions.h"

// A session recorded by brevantolemory-cli --record: JSON Lines, one object
// per transfer of bytes ({"t", "dir": "out"|"in", "link": "hid"|"serial",
// "bytes": hex, "report"}) or per opening of the serial line at a rate
// ({"t", "dir": "set", "baud"}).
struct Recording {
    struct Record {
        enum class Direction { Out, In, Set };
        int line = 0;  // in the file, from 1
        double t = 0;
        Direction direction = Direction::Out;
        std::string bytes;
        bool report = false;
        int baud = 0;
    };

    SimMode mode = SimMode::Serial;
    std::vector<Record> records;
    // HID: the report lengths the recorded device had, report-ID byte included.
    int inputLength = 0;
    int outputLength = 0;

    // The recording in `file`, or nothing with the reason (the line that is
    // not a record named) in `problem`.
    static std::optional<Recording> Load(const std::filesystem::path& file, std::string& problem);
};
