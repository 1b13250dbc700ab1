// Runs arbitrary bytes through the device list loader as the file
// UPSDeviceList.ini in a scratch directory. Besides crashes, leaks and
// undefined behaviour it catches a list that breaks the bounds the rest of
// the tool relies on: at most 128 entries, every text within its field, no
// line break or NUL byte in a text, numbers that agree with their texts, and
// COM ports that map to a device.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "ScratchDir.h"
#include "base/UniqueFd.h"
#include "base/WriteAll.h"
#include "config/DeviceList.h"
#include "config/IniFile.h"

namespace {

std::filesystem::path WriteListFile(const std::uint8_t* data, std::size_t size) {
    static const ScratchDir dir("fuzz-device-list");
    const std::filesystem::path file = dir.Path() / "UPSDeviceList.ini";
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd.IsValid() || !WriteAll(fd.Get(), std::string_view(reinterpret_cast<const char*>(data), size))) {
        std::abort();
    }
    return file;
}

void Expect(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// A text of the file: within its field, one line, no NUL byte.
void ExpectText(const std::string& text, std::size_t field) {
    Expect(text.size() <= field);
    Expect(text.find_first_of(std::string_view("\n\0", 2)) == std::string::npos);
}

// A number read from a key whose whole text was kept is what that text says;
// a key that was not there leaves the number at its default.
void ExpectNumber(int number, const std::string& text) {
    if (text.empty()) {
        Expect(number == DeviceEntry::ID_MISSING);
    } else if (text.size() < DeviceEntry::ID_TEXT_LENGTH) {
        Expect(number == IniFile::ParseInt(text).value_or(DeviceEntry::ID_MISSING));
    }
}

void ExpectEntry(const DeviceEntry& entry) {
    ExpectText(entry.vidText, DeviceEntry::ID_TEXT_LENGTH);
    ExpectText(entry.pidText, DeviceEntry::ID_TEXT_LENGTH);
    ExpectText(entry.model, DeviceEntry::NAME_LENGTH);
    ExpectText(entry.interfaceName, DeviceEntry::NAME_LENGTH);
    ExpectNumber(entry.vid, entry.vidText);
    ExpectNumber(entry.pid, entry.pidText);
}

void ExpectComPorts(const ComPortMap& ports) {
    Expect(ComPortDevice(ports, 0).empty());
    Expect(ComPortDevice(ports, -1).empty());
    for (const auto& [port, device] : ports) {
        Expect(port > 0 && !device.empty());
        Expect(device.find_first_of(std::string_view("\n\0", 2)) == std::string::npos);
        Expect(ComPortDevice(ports, port) == device);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const DeviceList list = LoadDeviceListFile(WriteListFile(data, size));
    Expect(list.entries.size() <= DeviceList::MAX_ENTRIES);
    for (const DeviceEntry& entry : list.entries) {
        ExpectEntry(entry);
    }
    ExpectComPorts(list.comPorts);
    return 0;
}
