#include "link/DeviceScan.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <tuple>

#include "base/FileRead.h"
#include "link/HidrawEnumeration.h"

namespace fs = std::filesystem;

namespace {

// A sysfs attribute is at most a page.
constexpr std::size_t ATTRIBUTE_LIMIT = 4096;
constexpr const char* UNKNOWN_UART_TYPE = "0";

std::string Trimmed(std::string text) {
    const std::size_t end = text.find_last_not_of(" \t\r\n");
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

std::optional<std::string> ReadAttribute(const fs::path& file) {
    int error = 0;
    const std::optional<std::string> text = ReadRegularFile(file, ATTRIBUTE_LIMIT, error);
    return text ? std::optional<std::string>(Trimmed(*text)) : std::nullopt;
}

std::optional<std::uint32_t> HexAttribute(const fs::path& file) {
    const std::optional<std::string> text = ReadAttribute(file);
    std::uint32_t value = 0;
    if (!text || text->empty() || text->size() > 8) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value, 16);
    if (error != std::errc() || end != text->data() + text->size()) {
        return std::nullopt;
    }
    return value;
}

bool IsWithin(const fs::path& path, const fs::path& top) {
    const auto [topEnd, pathAt] = std::mismatch(top.begin(), top.end(), path.begin(), path.end());
    return topEnd == top.end();
}

// The IDs of the nearest USB device above a tty's device, staying inside the
// root's sys/ (a fake root's links are relative, as the kernel's are).
std::optional<UsbIds> UsbParentIds(const fs::path& root, const fs::path& ttyEntry) {
    std::error_code error;
    const fs::path sys = fs::weakly_canonical(root / "sys", error);
    fs::path dir = fs::canonical(ttyEntry / "device", error);
    if (error) {
        return std::nullopt;
    }
    for (; IsWithin(dir, sys) && dir != sys; dir = dir.parent_path()) {
        const auto vendor = HexAttribute(dir / "idVendor");
        const auto product = HexAttribute(dir / "idProduct");
        if (vendor && product) {
            return UsbIds{*vendor, *product};
        }
    }
    return std::nullopt;
}

// ttyS2 before ttyS10: the name's leading letters, then its number.
std::tuple<std::string, unsigned long, std::string> NaturalKey(const std::string& name) {
    const std::size_t digits = name.find_first_of("0123456789");
    if (digits == std::string::npos) {
        return {name, 0, ""};
    }
    unsigned long number = 0;
    const char* end = name.data() + name.size();
    const auto [rest, error] = std::from_chars(name.data() + digits, end, number);
    return {name.substr(0, digits), error == std::errc() ? number : 0, std::string(rest, end)};
}

bool IsSerialPort(const fs::path& entry) {
    std::error_code error;
    if (!fs::exists(entry / "device", error)) {
        return false;  // virtual consoles, ptmx, tty: no device behind them
    }
    const std::optional<std::string> type = ReadAttribute(entry / "type");
    return !type || *type != UNKNOWN_UART_TYPE;
}

}  // namespace

std::string UsbIds::Text() const {
    char text[32];
    std::snprintf(text, sizeof text, "%04x:%04x", vendorId, productId);
    return text;
}

std::vector<AttachedDevice> DeviceScan::HidInterfaces(const fs::path& root) {
    std::vector<AttachedDevice> devices;
    for (const HidrawInterface& hid : EnumerateHidraw(root)) {
        devices.push_back({AttachedDevice::Kind::Hid, hid.node, UsbIds{hid.id.vendorId, hid.id.productId},
                           hid.serial, hid.name});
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
        std::replace(nodeName.begin(), nodeName.end(), '!', '/');
        const fs::path node = root / "dev" / nodeName;
        if (!IsSerialPort(entry) || !fs::exists(node, error)) {
            continue;
        }
        ports.push_back({AttachedDevice::Kind::Serial, node, UsbParentIds(root, entry), {}, {}});
    }
    return ports;
}

std::vector<AttachedDevice> DeviceScan::Scan(const fs::path& root) {
    std::vector<AttachedDevice> devices = HidInterfaces(root);
    std::vector<AttachedDevice> ports = SerialPorts(root);
    devices.insert(devices.end(), ports.begin(), ports.end());
    return devices;
}
