#pragma once

#include <string>
#include <string_view>
#include <vector>

// Which unit a link has open, as the technician tells units apart: the
// model of its device list entry, the hidraw node or serial device (with the
// COM port it was reached as), and the serial number the device reports,
// where it reports one.
struct UnitIdentity {
    std::string model;
    std::string device;  // "/dev/hidraw3", "/dev/ttyUSB0"
    std::string port;    // "COM1" for a serial entry; empty over HID
    std::string serial;

    // The parts that are known, in order: "TR3000", "/dev/hidraw3", "SN 0421";
    // "TR3000", "COM1 (/dev/ttyUSB0)".
    std::vector<std::string> Parts() const;
    // The parts joined: "TR3000 - /dev/hidraw3 - SN 0421".
    std::string Text(std::string_view separator = " - ") const;

    bool operator==(const UnitIdentity&) const = default;
};
