#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// The entries by which the tool finds a HID device, built in a directory that
// stands for the system's root:
//   sys/class/hidraw/hidraw<I>/device/uevent             HID_ID=0003:0000VVVV:0000PPPP
//   sys/class/hidraw/hidraw<I>/device/report_descriptor  the binary descriptor
//   dev/hidraw<I>                                        symbolic link to the node
// The entries go away with the object, as they do when a device is unplugged;
// a root made here (no directory given) goes away with them.
class FakeHidrawRoot {
public:
    struct Device {
        std::uint32_t vendorId;
        std::uint32_t productId;
        int inputLength;
        int outputLength;
        int index;
        std::filesystem::path node;
    };

    // throws std::filesystem::filesystem_error or std::system_error
    FakeHidrawRoot(const std::optional<std::filesystem::path>& root, const Device& device);
    ~FakeHidrawRoot();
    FakeHidrawRoot(const FakeHidrawRoot&) = delete;
    FakeHidrawRoot& operator=(const FakeHidrawRoot&) = delete;

    const std::filesystem::path& Root() const { return m_root; }
    // Takes the entries away now, as unplugging the device does.
    void Unplug() noexcept { RemoveEntries(); }

    // The uevent text the kernel writes for a USB HID device.
    static std::string UeventText(std::uint32_t vendorId, std::uint32_t productId);

private:
    void Build(const Device& device);
    void RemoveEntries() noexcept;

    std::filesystem::path m_root;
    bool m_ownsRoot = false;
    std::filesystem::path m_classEntry;
    std::filesystem::path m_node;
};
