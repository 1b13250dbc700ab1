#pragma once

#include <string>
#include <vector>

#include "firmware/FirmwareSummary.h"

// inspect's summary for people: what the file holds, then one line for each
// update and one for each of its transfers, and what the times assume.
class SummaryText {
public:
    static std::vector<std::string> Lines(const FirmwareSummary& summary);

    // "1.2 s", "3 min 07 s", "2 h 05 min".
    static std::string Duration(double seconds);
    // "UPS over HID, TR models", "USB card", "UPS over RS232".
    static std::string UpdateName(const FirmwareSummary::Update& update);
};
