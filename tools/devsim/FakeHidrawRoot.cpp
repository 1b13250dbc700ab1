/*
 * Builds a folder tree that looks like the sysfs and dev entries of HID devices on Linux.
 * AddDevice writes a device's files and links and keeps it under its number; Unplug removes them
 * and closes the terminal if this object owns it. The USB and HID folders of each number are
 * remembered, because removal cannot work them out from the number and must know whether another
 * device still uses the same USB folder.
 */
#include "devsim/FakeHidrawRoot.h"

#include <algorithm>
#include <cstdio>

#include "devsim/WriteFileBelow.h"

namespace devsim {

namespace fs = std::filesystem;

namespace {

constexpr unsigned BUS_USB = 0x0003;
constexpr const char* HOST_CONTROLLER = "sys/devices/pci0000:00/0000:00:14.0/";
// The interface of a USB device that carries its HID function.
constexpr const char* HID_INTERFACE = ":1.0";

std::string HidrawName(unsigned number) { return "hidraw" + std::to_string(number); }

fs::path ClassEntry(const fs::path& root, unsigned number) { return root / "sys/class/hidraw" / HidrawName(number); }

fs::path NodePath(const fs::path& root, unsigned number) { return root / "dev" / HidrawName(number); }

}  // namespace

FakeHidrawRoot::FakeHidrawRoot(const std::optional<fs::path>& dir, std::string_view tempPrefix) {
    if (dir) {
        fs::create_directories(*dir);
        // Made absolute so that a later change of the working directory does not move the root.
        m_root = fs::absolute(*dir);
    } else {
        m_ownDir.emplace(tempPrefix);
        m_root = m_ownDir->Path();
    }
}

FakeHidrawRoot::~FakeHidrawRoot() {
    // A folder given by the caller stays, and just the devices' entries are taken out of it.
    // RemoveEntries changes m_folders but not m_devices, so the loop stays valid.
    if (!m_ownDir) {
        for (const auto& [number, terminal] : m_devices) {
            RemoveEntries(number);
        }
    }
}

// Returns the terminal to play the device with, or null for the other kinds of node. This object
// owns it: the pointer outlasts Unplug, but not a second AddDevice with the same number.
PseudoTerminal* FakeHidrawRoot::AddDevice(const Entry& entry, Node node) {
    auto terminal = node == Node::Pty ? std::make_unique<PseudoTerminal>() : nullptr;
    AddEntries(entry, node, terminal ? terminal->SlavePath() : std::string());
    PseudoTerminal* played = terminal.get();
    m_devices[entry.number] = std::move(terminal);
    return played;
}

void FakeHidrawRoot::AddDevice(const Entry& entry, const PseudoTerminal& terminal) {
    AddEntries(entry, Node::Pty, terminal.SlavePath());
    // Null marks a terminal that belongs to the caller, so Unplug removes the entries without
    // closing it.
    m_devices[entry.number] = nullptr;
}

std::string FakeHidrawRoot::PortPathOf(const Entry& entry) {
    // Without a port of its own, number 0 gets 1-1 and number 2 gets 1-3. Entries given the same
    // port become HID functions of one USB device.
    return entry.usbPort.empty() ? "1-" + std::to_string(entry.number + 1) : entry.usbPort;
}

// usb1/1-2/1-2.3 for 1-2.3: each hub on the way is a folder of its own.
std::string FakeHidrawRoot::UsbDeviceFolder(const std::string& usbPort) {
    const std::size_t dash = usbPort.find('-');
    std::string folder = HOST_CONTROLLER + std::string("usb") + usbPort.substr(0, dash) + "/";
    // For 1-2.3.4 the loop adds 1-2/ and 1-2.3/, and the return adds the full port path.
    for (std::size_t end = usbPort.find('.', dash); end != std::string::npos; end = usbPort.find('.', end + 1)) {
        folder += usbPort.substr(0, end) + "/";
    }
    return folder + usbPort;
}

void FakeHidrawRoot::AddEntries(const Entry& entry, Node node, const std::string& linkTarget) {
    // An earlier device of this number must go first, since creating a link fails where one
    // already exists.
    RemoveEntries(entry.number);
    try {
        const std::string port = PortPathOf(entry);
        const std::string usb = UsbDeviceFolder(port);
        char function[32];
        // The last part is the number plus one, which keeps the functions of one USB device in
        // separate folders. The masks hold each part to four digits.
        std::snprintf(function, sizeof function, "%04X:%04X:%04X.%04X", BUS_USB, entry.vendorId & 0xFFFFU,
                      entry.productId & 0xFFFFU, (entry.number + 1) & 0xFFFFU);
        const std::string hid = usb + "/" + port + HID_INTERFACE + "/" + function;
        // Noted before the first write, so that the cleanup below also finds the folders of a
        // half-made entry.
        m_folders[entry.number] = {usb, hid};
        char ids[16];
        std::snprintf(ids, sizeof ids, "%04x", entry.vendorId & 0xFFFFU);
        Write(usb + "/idVendor", std::string(ids) + "\n");
        std::snprintf(ids, sizeof ids, "%04x", entry.productId & 0xFFFFU);
        Write(usb + "/idProduct", std::string(ids) + "\n");
        if (!entry.serialNumber.empty()) {
            Write(usb + "/serial", entry.serialNumber + "\n");
        }
        Write(hid + "/uevent", UeventText(entry));
        Write(hid + "/report_descriptor", std::string(entry.reportDescriptor.begin(), entry.reportDescriptor.end()));
        const fs::path hidraw = m_root / hid / "hidraw" / HidrawName(entry.number);
        fs::create_directories(hidraw);
        // Two levels up from hidraw/hidrawN is the HID function's folder.
        fs::create_symlink("../..", hidraw / "device");
        const fs::path classEntry = ClassEntry(m_root, entry.number);
        fs::create_directories(classEntry.parent_path());
        // The target is relative to the class folder that holds the link, so it does not contain
        // the root's path.
        fs::create_symlink(fs::relative(hidraw, classEntry.parent_path()), classEntry);
        const fs::path nodePath = NodePath(m_root, entry.number);
        fs::create_directories(nodePath.parent_path());
        switch (node) {
            case Node::Pty:
                fs::create_symlink(linkTarget, nodePath);
                break;
            case Node::Directory:
                fs::create_directories(nodePath);
                break;
            case Node::Missing:
                break;
        }
    } catch (...) {
        RemoveEntries(entry.number);
        throw;
    }
}

// Does nothing for an unknown number. The entries go before the terminal closes, so a reader that
// notices the hang-up no longer finds the device in the tree.
void FakeHidrawRoot::Unplug(unsigned number) noexcept {
    const auto device = m_devices.find(number);
    if (device == m_devices.end()) {
        return;
    }
    RemoveEntries(number);
    if (device->second) {
        device->second->Close();
    }
}

// Also serves for entries that are half made or already gone, as errors are ignored. remove_all
// deletes a link itself and not what it points to, so the terminal behind the node is not touched.
void FakeHidrawRoot::RemoveEntries(unsigned number) noexcept {
    std::error_code ignored;
    fs::remove_all(NodePath(m_root, number), ignored);
    fs::remove_all(ClassEntry(m_root, number), ignored);
    const auto folders = m_folders.find(number);
    if (folders == m_folders.end()) {
        return;
    }
    // Copied because the erase destroys the originals. The erase comes before the search below, or
    // this number would count itself as another user of the USB folder.
    const auto usb = folders->second.first;
    const auto hid = folders->second.second;
    m_folders.erase(folders);
    fs::remove_all(m_root / hid, ignored);
    // The USB device goes with its last HID function here.
    const bool shared = std::any_of(m_folders.begin(), m_folders.end(),
                                    [&usb](const auto& other) { return other.second.first == usb; });
    if (!shared) {
        fs::remove_all(m_root / usb, ignored);
    }
}

fs::path FakeHidrawRoot::Write(const std::string& relative, const std::string& content) const {
    return WriteFileBelow(m_root, relative, content);
}

std::string FakeHidrawRoot::UeventText(const Entry& entry) {
    const unsigned vendor = entry.vendorId;
    const unsigned product = entry.productId;
    char ids[64];
    // Here the ids have eight digits, unlike the four in the folder's name.
    std::snprintf(ids, sizeof ids, "%04X:%08X:%08X", BUS_USB, vendor, product);
    char alias[64];
    std::snprintf(alias, sizeof alias, "hid:b%04Xg0001v%08Xp%08X", BUS_USB, vendor, product);
    // HID_PHYS takes the port path after its dash: 1-2.3 gives 2.3.
    return "DRIVER=hid-generic\n"
           "HID_ID=" + std::string(ids) + "\n"
           "HID_NAME=" + entry.name + "\n"
           "HID_PHYS=usb-0000:00:14.0-" + PortPathOf(entry).substr(PortPathOf(entry).find('-') + 1) + "/input0\n"
           "HID_UNIQ=" + entry.serialNumber + "\n"
           "MODALIAS=" + std::string(alias) + "\n";
}

}  // namespace devsim
