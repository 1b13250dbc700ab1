#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devsim/PseudoTerminal.h"
#include "devsim/TemporaryDirectory.h"

namespace devsim {

// The entries by which the tool finds HID devices, in a directory that stands
// for the system's root, laid out as the kernel does for a USB device at
// port path P ("1-2.3": bus 1, hub port 2, port 3):
//   sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2.3/      idVendor, idProduct, serial
//     1-2.3:1.0/0003:VVVV:PPPP.NNNN/uevent                  HID_ID=0003:0000VVVV:0000PPPP
//     1-2.3:1.0/0003:VVVV:PPPP.NNNN/report_descriptor       the binary descriptor
//     1-2.3:1.0/0003:VVVV:PPPP.NNNN/hidraw/hidrawN/device   link to the HID device above
//   sys/class/hidraw/hidrawN                                link to that hidrawN
//   dev/hidrawN                                             link to a pseudo-terminal's slave
// so that sys/class/hidraw/hidrawN/device/uevent is where the tool reads it.
// The device is played on the pseudo-terminal's master. The entries go away
// with the object, as they do when a device is unplugged; a root made here
// (no directory given) goes away with them.
class FakeHidrawRoot {
public:
    // One hidrawN.
    struct Entry {
        unsigned number = 0;
        std::uint32_t vendorId = 0;
        std::uint32_t productId = 0;
        std::vector<unsigned char> reportDescriptor;
        std::string name = "Simulated HID device";
        std::string serialNumber;  // HID_UNIQ, empty for none
        std::string usbPort;       // the USB port path; empty: 1-<N+1>
    };

    // What dev/hidrawN is: a pseudo-terminal of the root's, nothing, or a
    // directory (a node that cannot be opened).
    enum class Node { Pty, Missing, Directory };

    // The root in `dir` (made if missing; only the entries added here are
    // removed), or without one in a new temporary directory named
    // `<tempPrefix>-XXXXXX`. Throws std::system_error or
    // std::filesystem::filesystem_error.
    explicit FakeHidrawRoot(const std::optional<std::filesystem::path>& dir = std::nullopt,
                            std::string_view tempPrefix = "hidraw-root");
    ~FakeHidrawRoot();
    FakeHidrawRoot(const FakeHidrawRoot&) = delete;
    FakeHidrawRoot& operator=(const FakeHidrawRoot&) = delete;

    const std::filesystem::path& Path() const { return m_root; }

    // Adds hidrawN (replacing one of that number). With Node::Pty the node
    // links to a new pseudo-terminal, which is returned and stays the
    // root's; otherwise nullptr. Throws as the constructor does.
    PseudoTerminal* AddDevice(const Entry& entry, Node node = Node::Pty);
    // Adds hidrawN whose node links to the slave of `terminal`, which the
    // caller keeps.
    void AddDevice(const Entry& entry, const PseudoTerminal& terminal);
    // hidrawN is unplugged: its entries go, and a pseudo-terminal of the
    // root's closes, so that its users see a hang-up.
    void Unplug(unsigned number) noexcept;

    // Writes a file below the root, e.g. to break a uevent.
    std::filesystem::path Write(const std::string& relative, const std::string& content) const;

    // The uevent text the kernel writes for a USB HID device.
    static std::string UeventText(const Entry& entry);

private:
    void AddEntries(const Entry& entry, Node node, const std::string& linkTarget);
    void RemoveEntries(unsigned number) noexcept;
    // The USB device's folder of an entry, relative to the root.
    static std::string UsbDeviceFolder(const std::string& usbPort);
    static std::string PortPathOf(const Entry& entry);

    std::optional<TemporaryDirectory> m_ownDir;
    std::filesystem::path m_root;
    // Every hidrawN added, with the pseudo-terminal the root keeps for it.
    std::map<unsigned, std::unique_ptr<PseudoTerminal>> m_devices;
    // The folders of each hidrawN's USB device and HID device, relative to the root.
    std::map<unsigned, std::pair<std::string, std::string>> m_folders;
};

}  // namespace devsim
