/*
 * Resolves a sysfs class entry to its real device directory and climbs from there, one parent at a
 * time, until a directory offers both USB ID files. A missing or malformed ID only means that the
 * climb goes on. Nothing is kept between calls.
 */
#include "link/UsbAncestry.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "base/FileRead.h"

namespace fs = std::filesystem;

namespace {

// A sysfs attribute is at most a page.
constexpr std::size_t ATTRIBUTE_LIMIT = 4096;

// Eight hex digits are the most that fit 32 bits. The parse must also use up the whole text:
// "1209" gives 0x1209, while "12g" gives nothing.
std::optional<std::uint32_t> HexAttribute(const fs::path& file) {
    const std::optional<std::string> text = ReadSysfsAttribute(file);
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

// Compares whole path components, so /sys2 is not within /sys. A path counts as within itself,
// which is why the climb tests for the top separately.
bool IsWithin(const fs::path& path, const fs::path& top) {
    const auto [topEnd, pathAt] = std::mismatch(top.begin(), top.end(), path.begin(), path.end());
    return topEnd == top.end();
}

}  // namespace

std::optional<std::string> ReadSysfsAttribute(const fs::path& file) {
    int error = 0;
    std::optional<std::string> text = ReadRegularFile(file, ATTRIBUTE_LIMIT, error);
    if (text) {
        // When the text is all white space the search finds nothing, and erasing from 0 leaves an
        // empty string.
        const std::size_t end = text->find_last_not_of(" \t\r\n");
        text->erase(end == std::string::npos ? 0 : end + 1);
    }
    return text;
}

std::string UsbIds::Text() const {
    char text[32];
    std::snprintf(text, sizeof text, "%04x:%04x", vendorId, productId);
    return text;
}

std::optional<UsbParent> FindUsbParent(const fs::path& root, const fs::path& classEntry) {
    std::error_code error;
    const fs::path sys = fs::weakly_canonical(root / "sys", error);
    fs::path dir = fs::canonical(classEntry / "device", error);
    if (error) {
        return std::nullopt;
    }
    for (; IsWithin(dir, sys) && dir != sys; dir = dir.parent_path()) {
        const auto vendor = HexAttribute(dir / "idVendor");
        const auto product = HexAttribute(dir / "idProduct");
        if (vendor && product) {
            return UsbParent{{*vendor, *product}, ReadSysfsAttribute(dir / "serial").value_or(""),
                             dir.filename().string()};
        }
    }
    return std::nullopt;
}
