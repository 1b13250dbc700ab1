#pragma once

#include <set>
#include <string>

// The dialog's log lines that tell only that a step went as it should:
// opening and closing the device, the frames, the preparation's steps, each
// record a transfer sends or skips, each frame accepted. The text output's
// digests leave them to --verbose and show every other line, so that no
// failure, refusal or warning of the log goes unseen.
class RoutineLines {
public:
    // file: the firmware file as the run names it (logged after its name line).
    explicit RoutineLines(const std::string& file = {});

    bool IsRoutine(const std::string& line) const;

private:
    std::set<std::string> m_lines;
};
