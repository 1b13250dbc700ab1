/*
 * Turns a COM port's mapping, a path or a pair of USB IDs, into the serial device to open. A plain
 * path with no narrowing choice bypasses the device scan; anything else is matched against the
 * scanned ports. Device picks from what Candidates finds, and NoneReason words the failure from
 * the number of matches.
 */
#include "link/SerialPortChoice.h"

#include <sys/stat.h>

#include <charconv>

namespace fs = std::filesystem;

namespace {

// Takes exactly four hex digits: "10c4" gives 4292, while "0x12" stops at the x and is refused.
std::optional<std::uint32_t> UsbIdField(std::string_view text) {
    std::uint32_t value = 0;
    if (text.size() != 4) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Whether two paths lead to the same file, links followed.
bool SameFile(const fs::path& a, const fs::path& b) {
    // Device and inode numbers identify a file whatever its path, so a link to a port matches the
    // port's node. A path that cannot be read matches nothing.
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace

std::optional<UsbIds> SerialPortChoice::AdapterIds(std::string_view mapping) {
    if (!mapping.starts_with(USB_PREFIX)) {
        return std::nullopt;
    }
    const std::string_view ids = mapping.substr(USB_PREFIX.size());
    const std::size_t colon = ids.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    // Any further colon stays in the product part, which then fails as hex.
    const auto vendor = UsbIdField(ids.substr(0, colon));
    const auto product = UsbIdField(ids.substr(colon + 1));
    if (!vendor || !product) {
        return std::nullopt;
    }
    return UsbIds{*vendor, *product};
}

std::vector<AttachedDevice> SerialPortChoice::Candidates(const std::string& mapping, const fs::path& root) const {
    const std::optional<UsbIds> ids = AdapterIds(mapping);
    std::error_code error;
    // No scan here, so the path need not be a port the scan knows; the entry carries no USB
    // details.
    if (!ids && !Narrows()) {
        if (mapping.empty() || !fs::exists(mapping, error)) {
            return {};
        }
        return {AttachedDevice{AttachedDevice::Kind::Serial, mapping, std::nullopt, {}, {}, {}}};
    }
    std::vector<AttachedDevice> candidates;
    for (const AttachedDevice& port : DeviceScan::SerialPorts(root)) {
        // With IDs, a port that has none never matches. With a path, the files are compared only
        // when the names differ.
        const bool mapped = ids ? port.ids && port.ids->vendorId == ids->vendorId &&
                                      port.ids->productId == ids->productId
                                : port.node == mapping || SameFile(port.node, mapping);
        if (mapped && (serial.empty() || port.serial == serial) && (usbPort.empty() || port.usbPort == usbPort)) {
            candidates.push_back(port);
        }
    }
    return candidates;
}

std::string SerialPortChoice::Device(const std::string& mapping, const fs::path& root) const {
    // The path is returned unchecked, even when nothing exists there, whereas Candidates would
    // give an empty list.
    if (!AdapterIds(mapping) && !Narrows()) {
        return mapping;
    }
    const std::vector<AttachedDevice> candidates = Candidates(mapping, root);
    // Two ports sharing the chosen serial number give no device; without a serial number the first
    // in scan order wins.
    if (candidates.empty() || (!serial.empty() && candidates.size() > 1)) {
        return {};
    }
    return candidates.front().node.string();
}

std::string SerialPortChoice::NoneReason(const std::string& mapping, std::size_t matching) const {
    const std::optional<UsbIds> ids = AdapterIds(mapping);
    // Several matches are a failure only under a serial number, so this text names it.
    if (matching > 1) {
        return std::to_string(matching) + (ids ? " serial ports of USB adapters " + ids->Text() : " serial ports") +
               " have the serial number \"" + serial + "\"; name one by its node";
    }
    // With /dev/ttyUSB0 and USB port 1-2 this reads "no attached serial port is /dev/ttyUSB0 at
    // USB port 1-2".
    std::string reason = ids ? "no serial port of a USB adapter " + ids->Text() + " is attached"
                             : "no attached serial port is " + mapping;
    if (!serial.empty()) {
        reason += " with the serial number \"" + serial + "\"";
    }
    if (!usbPort.empty()) {
        reason += " at USB port " + usbPort;
    }
    return reason;
}
