/*
 * Builds the device list and the COM port map from one parsed INI file, and a sentence on what was
 * wrong with it. LoadDeviceListFile loads the file once and hands the same IniFile to ReadEntries,
 * ReadComPorts and Problem, so the message fits the entries that were returned. ReadEntries and
 * Problem must treat DEVICECOUNT alike: the same default and the same limit. ComPortDevice later
 * looks up the resulting map.
 */
#include "config/DeviceList.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <string_view>

#include "base/SystemError.h"
#include "config/IniFile.h"

namespace {

constexpr int COUNT_MISSING = 65535;  // also what a file written "65535" means
constexpr std::size_t COUNT_TEXT_SHOWN = 32;
constexpr int BUILTIN_PRODUCT_ID = 75;
constexpr std::string_view COM_KEY_PREFIX = "com";
constexpr std::size_t MAX_PORT_DIGITS = 9;  // keeps every port number an int

// Gives lower-case digits without padding: 75 becomes "0x4b".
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

// Never fails: a section that is not there gives an entry with both IDs at 65535 and empty texts,
// so entry i still belongs to DEVICE<i>.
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
    // GetInt gives this default for a missing, empty or too large value. A text that does not
    // start with a number reads as 0 instead, which leads to an empty list and not to the built-in
    // entry.
    if (count == COUNT_MISSING) {
        return {BuiltInEntry()};
    }
    std::vector<DeviceEntry> entries;
    // A count of 200 reads DEVICE0 to DEVICE127; 0 or a negative count reads none.
    for (int i = 0; i < count && i < DeviceList::MAX_ENTRIES; ++i) {
        entries.push_back(ReadEntry(ini, i));
    }
    return entries;
}

std::string SectionName(int index) { return "DEVICE" + std::to_string(index); }

// Why a file that was read gives no list of its own: its DEVICECOUNT is
// missing, is 65535 (which stands for no list), or lies out of range.
std::string NoCountReason(const IniFile& ini) {
    const std::string text = ini.GetText("DEVICELIST", "DEVICECOUNT", COUNT_TEXT_SHOWN);
    if (text.empty()) {
        return "names no DEVICECOUNT in [DEVICELIST]";
    }
    // Compares the parsed number, so "0xFFFF" is caught here too. What remains is a value ParseInt
    // refuses, such as 99999999999, which does not fit in 32 bits.
    if (IniFile::ParseInt(text) == COUNT_MISSING) {
        return "sets DEVICECOUNT=" + text + ", which stands for no list of its own";
    }
    return "sets DEVICECOUNT=" + text + ", a number out of range, which counts as none";
}

// Why the file gave what it gave, when that is not what it says.
std::string Problem(const std::filesystem::path& file, const IniFile& ini) {
    const std::string name = file.filename().string();
    const std::string builtIn = "; the built-in entry of the interface card is used";
    const IniFile::LoadState& state = ini.State();
    // The checks run from the file as a whole to its details. Each of the first four returns at
    // once, because without any settings there is no count or section to judge.
    if (state.openError == ENOENT) {
        return name + " is missing in " + file.parent_path().string() + builtIn;
    }
    if (state.openError == ENODEV) {
        return name + " is not a regular file" + builtIn;
    }
    if (!state.read()) {
        return name + " cannot be read (" + ErrnoText(state.openError) + ")" + builtIn;
    }
    if (!ini.HasSections()) {
        return name + " holds no settings; it is not an INI file" + builtIn;
    }
    const int count = ini.GetInt("DEVICELIST", "DEVICECOUNT", COUNT_MISSING);
    std::string problem;
    if (state.firstBadLine > 0) {
        problem = name + ": line " + std::to_string(state.firstBadLine) + " is not INI text";
    }
    const auto add = [&problem, &name](const std::string& text) {
        problem += (problem.empty() ? name + " " : "; ") + text;
    };
    if (count == COUNT_MISSING) {
        add(NoCountReason(ini) + builtIn);
        return problem;
    }
    std::string missing;
    int missingCount = 0;
    // Has the same bounds as the loop in ReadEntries, so the sections reported are just those
    // whose entries hold nothing but defaults. A heading without keys counts as missing too.
    for (int i = 0; i < count && i < DeviceList::MAX_ENTRIES; ++i) {
        if (ini.Keys(SectionName(i)).empty()) {
            missing += (missing.empty() ? "" : ", ") + SectionName(i);
            ++missingCount;
        }
    }
    if (missingCount > 0) {
        add("names " + std::to_string(count) + " devices but has no section " + missing);
    }
    if (count > DeviceList::MAX_ENTRIES) {
        add("names " + std::to_string(count) + " devices; only the first " +
            std::to_string(DeviceList::MAX_ENTRIES) + " are read");
    }
    return problem;
}

// The port number of a key "COM<n>", n written as the platform would look it
// up (decimal, no sign, no leading zero); 0 for any other key.
int ComKeyPort(std::string_view key) {
    // IniFile stores its keys in lower case, so "COM3" arrives as "com3" and one comparison covers
    // every spelling.
    if (key.substr(0, COM_KEY_PREFIX.size()) != COM_KEY_PREFIX) {
        return 0;
    }
    const std::string_view digits = key.substr(COM_KEY_PREFIX.size());
    if (digits.empty() || digits.size() > MAX_PORT_DIGITS || digits.front() == '0') {
        return 0;
    }
    int port = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // The whole rest must be digits: "com3x" stops at the x and gives 0.
    return result.ec == std::errc() && result.ptr == digits.data() + digits.size() ? port : 0;
}

ComPortMap ReadComPorts(const IniFile& ini) {
    ComPortMap ports;
    for (const auto& [key, device] : ini.Keys("COMPORTS")) {
        const int port = ComKeyPort(key);
        // A port with an empty device is left out, so "COM3=" falls back to /dev/ttyS2 in
        // ComPortDevice.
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
    list.problem = Problem(file, ini);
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
    // COM ports count from 1 and ttyS devices from 0, so COM1 is /dev/ttyS0.
    return "/dev/ttyS" + std::to_string(port - 1);
}
