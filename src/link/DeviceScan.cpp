/*
 * Lists the devices attached under a root directory from its sys and dev trees. Scan puts the HID
 * interfaces first and the serial ports after them, and both sources are turned into the same
 * AttachedDevice record. A class directory that cannot be read adds nothing to the list and
 * reports no error, so a caller cannot tell it from a machine with nothing attached.
 */
#include "link/DeviceScan.h"

#include <algorithm>
#include <charconv>
#include <tuple>

#include "link/HidrawEnumeration.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* UNKNOWN_UART_TYPE = "0";

// ttyS2 before ttyS10: the name's leading letters, then its number.
std::tuple<std::string, unsigned long, std::string> NaturalKey(const std::string& name) {
    // The key splits at the first digit: ttyACM12 gives ("ttyACM", 12, ""), and tuple comparison
    // then orders by prefix, by number and by what follows. A number too large for unsigned long
    // sorts as 0.
    const std::size_t digits = name.find_first_of("0123456789");
    if (digits == std::string::npos) {
        return {name, 0, ""};
    }
    unsigned long number = 0;
    const char* end = name.data() + name.size();
    const auto [rest, error] = std::from_chars(name.data() + digits, end, number);
    return {name.substr(0, digits), error == std::errc() ? number : 0, std::string(rest, end)};
}

// A port for which no type can be had still counts; only a type equal to "0" rules it out.
bool IsSerialPort(const fs::path& entry) {
    std::error_code error;
    if (!fs::exists(entry / "device", error)) {
        return false;  // virtual consoles, ptmx, tty: no device behind them
    }
    const std::optional<std::string> type = ReadSysfsAttribute(entry / "type");
    return !type || *type != UNKNOWN_UART_TYPE;
}

}  // namespace

AttachedDevice DeviceScan::FromHidraw(const HidrawInterface& hid) {
    return {AttachedDevice::Kind::Hid, hid.node, UsbIds{hid.id.vendorId, hid.id.productId}, hid.serial, hid.name,
            hid.usbPort};
}

std::vector<AttachedDevice> DeviceScan::HidInterfaces(const fs::path& root) {
    std::vector<AttachedDevice> devices;
    for (const HidrawInterface& hid : EnumerateHidraw(root)) {
        devices.push_back(FromHidraw(hid));
    }
    return devices;
}

std::vector<AttachedDevice> DeviceScan::SerialPorts(const fs::path& root) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(root / "sys/class/tty", error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return NaturalKey(a) < NaturalKey(b); });
    std::vector<AttachedDevice> ports;
    for (const std::string& name : names) {
        const fs::path entry = root / "sys/class/tty" / name;
        // The kernel writes '/' in a device name as '!' in sysfs.
        std::string nodeName = name;
        // Only the node path is translated: a!b is looked up as dev/a/b, while `entry` must keep
        // the '!' to match sysfs.
        std::replace(nodeName.begin(), nodeName.end(), '!', '/');
        const fs::path node = root / "dev" / nodeName;
        if (!IsSerialPort(entry) || !fs::exists(node, error)) {
            continue;
        }
        const std::optional<UsbParent> usb = FindUsbParent(root, entry);
        // Without a USB parent the port is still listed, with no IDs and with empty serial and
        // port path.
        ports.push_back({AttachedDevice::Kind::Serial, node, usb ? std::optional(usb->ids) : std::nullopt,
                         usb ? usb->serial : std::string(), {}, usb ? usb->portPath : std::string()});
    }
    return ports;
}

std::vector<AttachedDevice> DeviceScan::Scan(const fs::path& root) {
    std::vector<AttachedDevice> devices = HidInterfaces(root);
    std::vector<AttachedDevice> ports = SerialPorts(root);
    devices.insert(devices.end(), ports.begin(), ports.end());
    return devices;
}
