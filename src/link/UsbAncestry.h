#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// A USB vendor and product ID pair.
struct UsbIds {
    std::uint32_t vendorId = 0;
    std::uint32_t productId = 0;

    // "1209:004b", as lsusb shows it.
    std::string Text() const;
};

// The USB device a hidraw or tty entry of sysfs belongs to.
struct UsbParent {
    UsbIds ids;
    std::string serial;    // its iSerialNumber, empty when it has none
    std::string portPath;  // its directory's name: "1-2.3", bus 1, hub port 2, port 3
};

// A small sysfs attribute without its trailing white space; nothing when it
// cannot be read.
std::optional<std::string> ReadSysfsAttribute(const std::filesystem::path& file);

// The nearest directory above `classEntry`'s device (sys/class/<class>/<name>)
// that holds idVendor and idProduct, staying inside the root's sys/ (a fake
// root's links are relative, as the kernel's are). Nothing when the entry
// belongs to no USB device.
std::optional<UsbParent> FindUsbParent(const std::filesystem::path& root, const std::filesystem::path& classEntry);
