#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config/DeviceEntry.h"

// COM port number -> serial device, from the file's COMPORTS section.
using ComPortMap = std::map<int, std::string>;

// The contents of UPSDeviceList.ini as the tool uses them.
struct DeviceList {
    static constexpr int MAX_ENTRIES = 128;

    std::vector<DeviceEntry> entries;
    ComPortMap comPorts;
    // What is wrong with the file, for the log's detail; empty when nothing is.
    std::string problem;
};

inline constexpr const char* DEVICE_LIST_FILE = "UPSDeviceList.ini";

// Reads the device list file (rules of the reader: config/IniFile.h). A
// missing, unreadable or malformed file is never an error: missing keys take
// their defaults, and a DEVICECOUNT that is missing or 65535 gives the built-in
// entry of our interface card. At most MAX_ENTRIES entries are read; a count
// of 0 or below gives none. Texts are cut to their fields. What was wrong
// with the file is told in `problem`.
DeviceList LoadDeviceListFile(const std::filesystem::path& file);

// The device of COM port n: the COMPORTS entry (key "COM<n>", n in decimal
// without leading zeros), else /dev/ttyS<n-1>; empty for n < 1.
std::string ComPortDevice(const ComPortMap& map, int port);
