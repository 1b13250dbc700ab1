#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/LinkMode.h"
#include "protocol/BatteryTestPlan.h"

class CliCommand;

// What the arguments of one run ask for.
struct CliOptions {
    // The command, as the registry made it for this run, and its word.
    std::shared_ptr<CliCommand> command;
    std::string commandName;

    // The devices: entries of the device list and hidraw nodes or serial
    // devices; empty means entry 0 and the entry's own device.
    std::vector<int> devices;
    std::vector<std::string> paths;
    std::string serial;
    std::string port;  // a USB port path, as scan shows it ("1-2.3")
    // --wait: how long to wait for the device to be plugged in (0: not at all).
    double waitSeconds = 0;
    std::string waitText;
    std::string workdir;
    bool json = false;
    std::string prometheus;
    // --name: the label name="..." of every series in the Prometheus file.
    std::string name;
    // --record: every exchange with the device, as JSON Lines.
    std::string record;

    // send
    std::string text;
    bool noCr = false;
    // cycle
    std::optional<std::string> select;
    double seconds = 0;
    std::string secondsText;
    std::string csv;
    // One round of the selected commands per interval (0: one after the other).
    double intervalSeconds = 0;
    std::string intervalText;
    // battery-test
    BatteryTestPlan batteryTest;
    // prepare, update, inspect
    std::string panel;  // "ups" or "usb"
    std::string file;
    bool protectSection = false;
    bool ignoreChecksums = false;
    std::optional<LinkMode> forLink;
    std::string model;
    // update: the firmware version asked before and after it.
    bool verify = false;
    std::string expectVersion;
    std::string restartWaitText;
    int restartWaitSeconds = 0;  // 0: the dialog's own wait
    bool VersionCheck() const { return verify || !expectVersion.empty() || !restartWaitText.empty(); }

    // One unit of a run on several devices: its name and folder (unit-NAME),
    // and the process that started it, set only by the command line for the
    // processes it starts.
    std::string unit;
    int unitParent = 0;

    int Device() const { return devices.empty() ? 0 : devices.front(); }
    std::string Path() const { return paths.empty() ? std::string() : paths.front(); }
    // Whether the run covers several devices at once.
    bool SeveralDevices() const { return devices.size() > 1 || paths.size() > 1; }
    // With several devices, the name of each unit, in the order given: the
    // node's file name for paths, else the entry's index.
    std::vector<std::string> UnitNames() const;
};
