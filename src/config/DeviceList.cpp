#include "config/DeviceList.h"

#include <array>
#include <charconv>
#include <string_view>

#include "config/IniFile.h"

namespace {

constexpr int COUNT_MISSING = 65535;  // also what a file written "65535" means
constexpr int BUILTIN_PRODUCT_ID = 75;
constexpr std::string_view COM_KEY_PREFIX = "com";
constexpr std::size_t MAX_PORT_DIGITS = 9;  // keeps every port number an int

std::string HexText(int value) {
    std::array<char, 16> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(),
                                      static_cast<unsigned>(value), 16);
    return "0x" + std::string(digits.data(), result.ptr);
}

DeviceEntry BuiltInEntry() {
    DeviceEntry entry;
    entry.vid = CARD_VENDOR_ID;
    entry.pid = BUILTIN_PRODUCT_ID;
    entry.vidText = HexText(CARD_VENDOR_ID);
    entry.pidText = HexText(BUILTIN_PRODUCT_ID);
    entry.model = "TR48K";
    entry.interfaceName = "HID";
    return entry;
}

DeviceEntry ReadEntry(const IniFile& ini, int index) {
    const std::string section = "DEVICE" + std::to_string(index);
    DeviceEntry entry;
    entry.vid = ini.GetInt(section, "VID", DeviceEntry::ID_MISSING);
    entry.vidText = ini.GetText(section, "VID", DeviceEntry::ID_TEXT_LENGTH);
    entry.pid = ini.GetInt(section, "PID", DeviceEntry::ID_MISSING);
    entry.pidText = ini.GetText(section, "PID", DeviceEntry::ID_TEXT_LENGTH);
    entry.model = ini.GetText(section, "MODEL", DeviceEntry::NAME_LENGTH);
    entry.interfaceName = ini.GetText(section, "INTERFACE", DeviceEntry::NAME_LENGTH);
    return entry;
}

std::vector<DeviceEntry> ReadEntries(const IniFile& ini) {
    const int count = ini.GetInt("DEVICELIST", "DEVICECOUNT", COUNT_MISSING);
    if (count == COUNT_MISSING) {
        return {BuiltInEntry()};
    }
    std::vector<DeviceEntry> entries;
    for (int i = 0; i < count && i < DeviceList::MAX_ENTRIES; ++i) {
        entries.push_back(ReadEntry(ini, i));
    }
    return entries;
}

// The port number of a key "COM<n>", n written as the platform would look it
// up (decimal, no sign, no leading zero); 0 for any other key.
int ComKeyPort(std::string_view key) {
    if (key.substr(0, COM_KEY_PREFIX.size()) != COM_KEY_PREFIX) {
        return 0;
    }
    const std::string_view digits = key.substr(COM_KEY_PREFIX.size());
    if (digits.empty() || digits.size() > MAX_PORT_DIGITS || digits.front() == '0') {
        return 0;
    }
    int port = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    return result.ec == std::errc() && result.ptr == digits.data() + digits.size() ? port : 0;
}

ComPortMap ReadComPorts(const IniFile& ini) {
    ComPortMap ports;
    for (const auto& [key, device] : ini.Keys("COMPORTS")) {
        const int port = ComKeyPort(key);
        if (port > 0 && !device.empty()) {
            ports.emplace(port, device);
        }
    }
    return ports;
}

}  // namespace

DeviceList LoadDeviceListFile(const std::filesystem::path& file) {
    const IniFile ini = IniFile::Load(file);
    DeviceList list;
    list.entries = ReadEntries(ini);
    list.comPorts = ReadComPorts(ini);
    return list;
}

std::string ComPortDevice(const ComPortMap& map, int port) {
    if (port < 1) {
        return {};
    }
    const auto found = map.find(port);
    if (found != map.end()) {
        return found->second;
    }
    return "/dev/ttyS" + std::to_string(port - 1);
}
