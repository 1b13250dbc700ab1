#pragma once

#include <string>

// One device of UPSDeviceList.ini.
struct DeviceEntry {
    int vid = 65535;
    int pid = 65535;
    std::string vidText;        // as written in the file, at most 15 characters
    std::string pidText;        // as written in the file, at most 15 characters
    std::string model;          // shown in the device combo box, at most 63 characters
    std::string interfaceName;  // "HID..." or "COM<n>", at most 63 characters
};

// USB vendor ID of our own interface card (pid.codes, the shared ID for open
// hardware). The built-in device entry and the card's recognition use it.
inline constexpr int CARD_VENDOR_ID = 0x1209;
