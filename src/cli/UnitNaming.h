#pragma once

#include <string>
#include <vector>

struct CliOptions;

// The names of the units of a run on several devices: their folders
// (unit-<name>) and the "[name]" before their lines. A unit is named by what
// stays when it is plugged in again: its serial number, else its USB port
// path ("1-2.3"), else the node's file name (hidraw2) or the entry's index,
// as the options name it. A serial number or port path that another unit of
// the run shares, or that is no folder name, names neither.
class UnitNaming {
public:
    static std::vector<std::string> Of(const CliOptions& options);
};
