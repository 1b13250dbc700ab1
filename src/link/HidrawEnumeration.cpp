/*
 * Finds the hidraw interfaces under a root by reading sysfs, and describes each with its IDs, node
 * path, names and USB port. EnumerateHidraw goes through the class directory, takes the number
 * from each entry's name and the IDs from its uevent text, and sorts the result by number. An
 * entry that fails either step is left out without an error. The report descriptor is only located
 * here; ReadReportDescriptor reads it when a caller asks.
 */
#include "link/HidrawEnumeration.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

#include "base/FileRead.h"
#include "base/UniqueFd.h"
#include "link/UsbAncestry.h"

namespace {

constexpr std::string_view HIDRAW_PREFIX = "hidraw";
constexpr std::string_view HID_ID_KEY = "HID_ID=";
// The kernel's own limit is 4096 bytes for a report descriptor and one page
// for a uevent; a larger file is not one of them.
constexpr std::size_t SYSFS_FILE_LIMIT = 65536;

// The whole of a small file, or nothing when it cannot be read or is larger
// than `limit`.
std::optional<std::vector<unsigned char>> ReadSmallFile(const std::filesystem::path& file, std::size_t limit) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.IsValid()) {
        return std::nullopt;
    }
    int error = 0;
    const std::optional<std::string> content = ReadAtMost(fd.Get(), limit, error);
    if (!content) {
        return std::nullopt;
    }
    return std::vector<unsigned char>(content->begin(), content->end());
}

// Takes one to eight hexadecimal digits and nothing else, so the value always fits 32 bits:
// "000012AB" gives 0x12AB. A "0x" prefix is refused, because parsing stops at the 'x' and the end
// check fails.
std::optional<std::uint32_t> ParseHex32(std::string_view text) {
    if (text.empty() || text.size() > 8) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// "hidraw12" gives 12. The bare prefix, a name with other characters after it, or a number too
// large for unsigned gives nothing, and the entry is then skipped.
std::optional<unsigned> HidrawNumber(std::string_view name) {
    if (!name.starts_with(HIDRAW_PREFIX)) {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(HIDRAW_PREFIX.size());
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    unsigned number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return number;
}

std::optional<std::string> ReadUevent(const std::filesystem::path& ueventFile) {
    const std::optional<std::vector<unsigned char>> content = ReadSmallFile(ueventFile, SYSFS_FILE_LIMIT);
    if (!content) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(content->data()), content->size());
}

}  // namespace

std::filesystem::path HidrawRoot() {
    const char* root = std::getenv(HIDRAW_ROOT_VARIABLE);
    // A variable that is set but empty counts as unset; otherwise the paths built on it would
    // become relative to the working directory.
    if (root == nullptr || *root == '\0') {
        return "/";
    }
    return root;
}

std::string UeventValue(std::string_view uevent, std::string_view key) {
    while (!uevent.empty()) {
        // A last line without a newline makes find return npos, which min turns into the end of
        // the text. The second min keeps remove_prefix within the view in that same case.
        const std::size_t lineEnd = std::min(uevent.find('\n'), uevent.size());
        const std::string_view line = uevent.substr(0, lineEnd);
        uevent.remove_prefix(std::min(lineEnd + 1, uevent.size()));
        // The '=' must follow the key directly, so HID_NAME does not match a line that begins
        // HID_NAME_X=. The size check comes first because it makes the index valid.
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
            return std::string(line.substr(key.size() + 1));
        }
    }
    return {};
}

std::optional<HidId> ParseHidId(std::string_view uevent) {
    while (!uevent.empty()) {
        const std::size_t lineEnd = std::min(uevent.find('\n'), uevent.size());
        const std::string_view line = uevent.substr(0, lineEnd);
        uevent.remove_prefix(std::min(lineEnd + 1, uevent.size()));
        if (!line.starts_with(HID_ID_KEY)) {
            continue;
        }
        const std::string_view fields = line.substr(HID_ID_KEY.size());
        const std::size_t first = fields.find(':');
        // Without a first colon the second search is skipped, since npos + 1 would wrap to 0 and
        // search from the start.
        const std::size_t second = first == std::string_view::npos ? first : fields.find(':', first + 1);
        // The first HID_ID line decides: when it is malformed the result is nothing, and later
        // lines are not tried.
        if (second == std::string_view::npos) {
            return std::nullopt;
        }
        const auto bus = ParseHex32(fields.substr(0, first));
        // For 0003:00001234:0000ABCD the colons are at 4 and 13, so the vendor is the eight
        // characters from 5. A third colon would land in the product field and make it fail to
        // parse.
        const auto vendor = ParseHex32(fields.substr(first + 1, second - first - 1));
        const auto product = ParseHex32(fields.substr(second + 1));
        if (!bus || !vendor || !product) {
            return std::nullopt;
        }
        return HidId{*bus, *vendor, *product};
    }
    return std::nullopt;
}

std::vector<HidrawInterface> EnumerateHidraw(const std::filesystem::path& root) {
    const std::filesystem::path classDir = root / "sys" / "class" / "hidraw";
    std::vector<HidrawInterface> found;
    std::error_code error;
    // A missing class directory sets `error` and gives an empty list; an error during the walk
    // ends it and keeps what was found so far.
    for (std::filesystem::directory_iterator it(classDir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::optional<unsigned> number = HidrawNumber(name);
        if (!number) {
            continue;
        }
        const std::optional<std::string> uevent = ReadUevent(it->path() / "device" / "uevent");
        const std::optional<HidId> id = uevent ? ParseHidId(*uevent) : std::nullopt;
        // The IDs are required, so an entry whose uevent cannot be read or has no usable HID_ID is
        // dropped. A missing serial, name or USB parent only leaves its field empty.
        if (!id) {
            continue;
        }
        const std::optional<UsbParent> usb = FindUsbParent(root, it->path());
        found.push_back({*number, *id, root / "dev" / name, it->path() / "device" / "report_descriptor",
                         UeventValue(*uevent, "HID_UNIQ"), UeventValue(*uevent, "HID_NAME"),
                         usb ? usb->portPath : std::string()});
    }
    // Directory order is unspecified, and comparing numbers instead of names puts hidraw2 before
    // hidraw10.
    std::sort(found.begin(), found.end(),
              [](const HidrawInterface& a, const HidrawInterface& b) { return a.number < b.number; });
    return found;
}

std::optional<std::vector<unsigned char>> ReadReportDescriptor(const std::filesystem::path& file) {
    return ReadSmallFile(file, SYSFS_FILE_LIMIT);
}
