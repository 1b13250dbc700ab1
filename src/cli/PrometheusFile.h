#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/DecodedReply.h"
#include <memory>

// The units of a run in the Prometheus text format, for a collector's text
// files. Every name begins with brevantolemory_ and ends with its base unit
// (ups.load becomes brevantolemory_ups_load_ratio, 0 to 1); every sample
// carries the labels model, serial and port (the USB port path, or the
// serial device: never the hidraw node, which changes on replug).
//
// brevantolemory_up (1: the unit answered) and
// brevantolemory_last_success_timestamp_seconds are written for every unit,
// also one that could not be reached. The time of the last success is kept
// from the file being replaced while the unit does not answer; a unit that
// never answered has 0.
//
// The Q1 variables of a unit follow when it has them: a number is a gauge of
// that value; ups.status is one series per flag it can carry (label flag, 0
// or 1); ups.alarm is 1 when set and 0 otherwise; any other text is a series
// of value 1 whose label value holds the text.
class PrometheusFile {
public:
    using Clock = std::chrono::system_clock;

    struct Unit {
        std::string model;
        std::string serial;
        std::string port;
        bool up = false;
        // When the unit last answered in this run; nothing when it did not.
        std::optional<Clock::time_point> success;
        std::shared_ptr<const DecodedReply> status;  // the last decoded Q1 status; null: none
    };

    // One Q1 variable as a metric: its name, and the factor to base units.
    struct Metric {
        const char* variable;
        const char* name;
        double scale;
    };
    static const std::vector<Metric>& Metrics();

    // `previous`: the file's content before, for the times of the last success.
    static std::string Text(const std::vector<Unit>& units, const std::string& previous);
    // Replaces the file (written beside it, synced and renamed); false with the reason.
    static bool Write(const std::filesystem::path& file, const std::vector<Unit>& units, std::string& problem);

    // A unit's labels as they stand in a sample: model="...",serial="...",port="..."
    static std::string Labels(const Unit& unit);
};
