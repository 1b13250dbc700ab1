#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "link/HidrawEnumeration.h"
#include "link/UsbAncestry.h"

// One device attached to the machine: a hidraw interface or a serial port.
struct AttachedDevice {
    enum class Kind { Hid, Serial };

    Kind kind = Kind::Hid;
    std::filesystem::path node;  // <root>/dev/...
    std::optional<UsbIds> ids;   // HID: always; serial: the USB parent's, when it has one
    std::string serial;          // HID: HID_UNIQ; serial: the USB parent's; may be empty
    std::string name;            // HID: HID_NAME, may be empty
    std::string usbPort;         // the USB parent's port path ("1-2.3"), empty when none
};

// What is attached under a root (`/`, or the hidraw root of the tests and
// the simulator): every hidraw entry of <root>/sys/class/hidraw/ in ascending
// order, then every serial port of <root>/sys/class/tty/ whose node exists.
// A tty counts as a serial port when it belongs to a device and is not a
// UART slot the kernel reserved without hardware (type 0).
class DeviceScan {
public:
    static std::vector<AttachedDevice> Scan(const std::filesystem::path& root);
    static std::vector<AttachedDevice> HidInterfaces(const std::filesystem::path& root);
    static std::vector<AttachedDevice> SerialPorts(const std::filesystem::path& root);
    static AttachedDevice FromHidraw(const HidrawInterface& hid);
};
