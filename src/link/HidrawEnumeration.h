#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The environment variable that moves the hidraw root away from "/" (the
// simulator and the tests build a fake root there).
inline constexpr const char* HIDRAW_ROOT_VARIABLE = "BREVANTOLEMORY_HIDRAW_ROOT";

// Bus, vendor and product of a HID device, as its uevent names them.
struct HidId {
    std::uint32_t bus = 0;
    std::uint32_t vendorId = 0;
    std::uint32_t productId = 0;
};

// One present hidraw interface.
struct HidrawInterface {
    unsigned number = 0;  // N of hidrawN
    HidId id;
    std::filesystem::path node;              // <root>/dev/hidrawN
    std::filesystem::path reportDescriptor;  // <root>/sys/class/hidraw/hidrawN/device/report_descriptor
    std::string serial;                      // HID_UNIQ, may be empty
    std::string name;                        // HID_NAME, may be empty
    std::string usbPort;                     // port path of its USB device ("1-2.3"), empty when none
};

// `/`, or the directory that HIDRAW_ROOT_VARIABLE names.
std::filesystem::path HidrawRoot();

// The HID_ID=BBBB:VVVVVVVV:PPPPPPPP line of a uevent file (hexadecimal).
std::optional<HidId> ParseHidId(std::string_view uevent);
// The value of the first KEY=value line of a uevent file, "" when none.
std::string UeventValue(std::string_view uevent, std::string_view key);

// The interfaces under <root>/sys/class/hidraw/ whose uevent names their IDs,
// in ascending order of N.
std::vector<HidrawInterface> EnumerateHidraw(const std::filesystem::path& root);

// The binary report descriptor, or nothing when it cannot be read.
std::optional<std::vector<unsigned char>> ReadReportDescriptor(const std::filesystem::path& file);
