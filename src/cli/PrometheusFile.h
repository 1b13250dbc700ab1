#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <memory>

#include "base/DecodedReply.h"
#include "base/Event.h"
#include "config/DeviceList.h"

// The units of a run in the Prometheus text format, for a collector's text
// files. Every name begins with brevantolemory_ and ends with its base unit
// (ups.load becomes brevantolemory_ups_load_ratio, 0 to 1); every sample
// carries the labels model, serial and port (the USB port path of a HID
// unit, or the serial device the device list names for an RS232 unit: never
// the hidraw node, which changes on replug), name when the run was given one,
// and device (the entry's index, or the node given) on units that nothing
// else tells apart, so that no series is in a file twice.
//
// brevantolemory_up (1: the unit answered) and
// brevantolemory_last_success_timestamp_seconds are written for every unit,
// also one that could not be reached. The time of the last success is kept
// from the file being replaced while the unit does not answer; a unit that
// never answered has 0.
//
// The Q1 variables of a unit follow when it has them: a number is a gauge of
// that value; ups.status is one series per flag it can carry (label flag, 0
// or 1); ups.alarm is 1 when set and 0 otherwise; ups.beeper.status is
// brevantolemory_ups_beeper_enabled, 1 or 0. Texts go to the info series,
// brevantolemory_ups_info{...,type,firmware} 1 (firmware from FWV), and the
// rated values of an F-form reply (F, CF) are the nominal gauges.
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
        // The admin's name for the run (--name); empty: no such label.
        std::string name;
        // The entry's index, or the node given: the label of last resort.
        std::string device;
        std::string firmware;                         // as FWV told it; empty: unknown
        std::shared_ptr<const DecodedReply> ratings;  // as an F-form reply told them; null: none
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

    // What an exchange tells of the unit besides Q1: the firmware of an FWV
    // reply, the rated values of a reply in F's form to F or CF.
    static void TakeExchange(Unit& unit, const ExchangeEvent& exchange);

    // The port label of an RS232 entry, the same whether the unit opened or
    // not: the device given (--path), else the one its COM port names in the
    // device list (the COMPORTS value as written, else /dev/ttyS<n-1>).
    // Nothing for an entry that is not RS232.
    static std::optional<std::string> SerialPort(const DeviceEntry& entry, const ComPortMap& ports,
                                                 const std::string& path);
};
