#pragma once

#include <cstddef>
#include <string>

// One device of UPSDeviceList.ini.
struct DeviceEntry {
    static constexpr int ID_MISSING = 65535;      // VID or PID not given
    static constexpr std::size_t ID_TEXT_LENGTH = 15;
    static constexpr std::size_t NAME_LENGTH = 63;  // MODEL and INTERFACE

    int vid = ID_MISSING;
    int pid = ID_MISSING;
    std::string vidText;        // as written in the file, at most 15 characters
    std::string pidText;        // as written in the file, at most 15 characters
    std::string model;          // shown in the device combo box, at most 63 characters
    std::string interfaceName;  // "HID..." or "COM<n>", at most 63 characters

    friend bool operator==(const DeviceEntry&, const DeviceEntry&) = default;
};

// USB vendor ID of our own interface card (pid.codes, the shared ID for open
// hardware). The built-in device entry and the card's recognition use it.
inline constexpr int CARD_VENDOR_ID = 0x1209;
