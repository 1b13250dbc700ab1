#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/DeviceScan.h"

// Which serial port a COM port's device stands for. The device list maps a
// COM port to a device path, or to "usb:VVVV:PPPP": the serial port of an
// attached USB adapter with these IDs, so that an adapter keeps its entry
// whichever ttyUSB number it gets. Several such adapters make the entry
// ambiguous; a serial number or a USB port path narrows the ports, for a
// path as for the IDs, to those whose USB adapter has it.
struct SerialPortChoice {
    static constexpr std::string_view USB_PREFIX = "usb:";

    std::string serial;
    std::string usbPort;

    bool Narrows() const { return !serial.empty() || !usbPort.empty(); }

    // The adapter IDs of a "usb:VVVV:PPPP" mapping; nothing for a path.
    static std::optional<UsbIds> AdapterIds(std::string_view mapping);

    // The attached ports the mapping may stand for under this choice, in scan
    // order. A path without a narrowing choice stands for itself when it exists.
    std::vector<AttachedDevice> Candidates(const std::string& mapping, const std::filesystem::path& root) const;
    // The device to open: the mapping's path, or the first candidate; empty
    // when there is none, and when a serial number matches several (cheap
    // adapters share theirs), as for HID devices.
    std::string Device(const std::string& mapping, const std::filesystem::path& root) const;
    // Why no port was taken, given how many matched, for the log's detail.
    std::string NoneReason(const std::string& mapping, std::size_t matching) const;
};
