/*
 * Lays out a miniature copy of the system's HID entries on disk for one device and takes it down
 * again. The constructor picks the root, either the given directory or a fresh temporary one, and
 * hands over to Build, which stores each entry's path in a member before creating it.
 * RemoveEntries works from those members, so the destructor, Unplug and a failed construction
 * share one cleanup.
 */
#include "FakeHidrawRoot.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "VendorReportDescriptor.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& file, const std::string& content) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing first flushes the buffer, so a write that fails only then, as on a full disk, still
    // reaches the test below.
    out.close();
    if (!out) {
        throw std::system_error(EIO, std::generic_category(), "write " + file.string());
    }
}

fs::path MakeTempRoot() {
    std::string pattern = (fs::temp_directory_path() / "upssim-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    return pattern;
}

}  // namespace

FakeHidrawRoot::FakeHidrawRoot(const std::optional<fs::path>& root, const Device& device) {
    if (root) {
        fs::create_directories(*root);
        m_root = fs::absolute(*root);
    } else {
        m_root = MakeTempRoot();
        m_ownsRoot = true;
    }
    // An object whose constructor throws gets no destructor call, so a half-built tree has to be
    // removed here.
    try {
        Build(device);
    } catch (...) {
        RemoveEntries();
        throw;
    }
}

void FakeHidrawRoot::Build(const Device& device) {
    const std::string name = "hidraw" + std::to_string(device.index);
    m_classEntry = m_root / "sys/class/hidraw" / name;
    const fs::path deviceDir = m_classEntry / "device";
    fs::create_directories(deviceDir);
    WriteFile(deviceDir / "uevent", UeventText(device.vendorId, device.productId));
    WriteFile(deviceDir / "report_descriptor",
              BuildVendorReportDescriptor(device.inputLength, device.outputLength));

    m_node = m_root / "dev" / name;
    fs::create_directories(m_node.parent_path());
    // Creating a link fails when the name is taken, so one left in a reused root goes first.
    fs::remove(m_node);
    fs::create_symlink(device.node, m_node);
}

FakeHidrawRoot::~FakeHidrawRoot() {
    RemoveEntries();
}

void FakeHidrawRoot::RemoveEntries() noexcept {
    std::error_code ignored;
    // A given root loses only this device's entries and keeps shared parents such as
    // sys/class/hidraw. Paths already gone are no error, so the destructor may follow Unplug.
    if (m_ownsRoot) {
        fs::remove_all(m_root, ignored);
        return;
    }
    if (!m_node.empty()) {
        fs::remove(m_node, ignored);
    }
    if (!m_classEntry.empty()) {
        fs::remove_all(m_classEntry, ignored);
    }
}

std::string FakeHidrawRoot::UeventText(std::uint32_t vendorId, std::uint32_t productId) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "DRIVER=hid-generic\n"
                  "HID_ID=0003:%08X:%08X\n"
                  "HID_NAME=upssim simulated device\n"
                  "HID_PHYS=usb-0000:00:14.0-1/input0\n"
                  "HID_UNIQ=\n"
                  "MODALIAS=hid:b0003g0001v%08Xp%08X\n",
                  static_cast<unsigned>(vendorId), static_cast<unsigned>(productId), static_cast<unsigned>(vendorId),
                  static_cast<unsigned>(productId));
    return text;
}
