#pragma once

#include <optional>
#include <string>
#include <string_view>

// A UPS's answer to "F", its rated values:
//   #MMM.M QQQ SS.SS RR.R<CR>
// rated voltage, rated current, nominal battery voltage, rated frequency.
struct UpsRatings {
    double ratedVoltage = 0;
    double ratedCurrent = 0;
    double batteryVoltage = 0;
    double ratedFrequency = 0;
};

// The ratings in a reply, or nothing with the reason in `problem`.
std::optional<UpsRatings> DecodeRatings(std::string_view reply, std::string& problem);
