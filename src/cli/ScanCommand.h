#pragma once

#include "cli/RunOutput.h"

// scan: one row per attached device, tab-separated: a hidraw entry as node,
// VID:PID, serial number, name; a serial port as node and, when it hangs on
// USB, VID:PID. Under BREVANTOLEMORY_HIDRAW_ROOT like the HID link.
class ScanCommand {
public:
    static RunVerdict Run(RunOutput& output);
};
