#pragma once

#include <nlohmann/json.hpp>

#include "firmware/FirmwareSummary.h"

// inspect's summary for scripts: every figure of the summary as one object
// (addresses and counts as numbers, CRC-32s as "0x" and eight digits, texts
// as Latin-1 read bytes).
class SummaryJson {
public:
    static nlohmann::ordered_json Of(const FirmwareSummary& summary);
};
