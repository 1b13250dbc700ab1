#include "devsim/FakeHidrawRoot.h"

#include <cstdio>

#include "devsim/WriteFileBelow.h"

namespace devsim {

namespace fs = std::filesystem;

namespace {

constexpr unsigned BUS_USB = 0x0003;

std::string HidrawName(unsigned number) { return "hidraw" + std::to_string(number); }

fs::path ClassEntry(const fs::path& root, unsigned number) { return root / "sys/class/hidraw" / HidrawName(number); }

fs::path NodePath(const fs::path& root, unsigned number) { return root / "dev" / HidrawName(number); }

}  // namespace

FakeHidrawRoot::FakeHidrawRoot(const std::optional<fs::path>& dir, std::string_view tempPrefix) {
    if (dir) {
        fs::create_directories(*dir);
        m_root = fs::absolute(*dir);
    } else {
        m_ownDir.emplace(tempPrefix);
        m_root = m_ownDir->Path();
    }
}

FakeHidrawRoot::~FakeHidrawRoot() {
    if (!m_ownDir) {
        for (const auto& [number, terminal] : m_devices) {
            RemoveEntries(number);
        }
    }
}

PseudoTerminal* FakeHidrawRoot::AddDevice(const Entry& entry, Node node) {
    auto terminal = node == Node::Pty ? std::make_unique<PseudoTerminal>() : nullptr;
    AddEntries(entry, node, terminal ? terminal->SlavePath() : std::string());
    PseudoTerminal* played = terminal.get();
    m_devices[entry.number] = std::move(terminal);
    return played;
}

void FakeHidrawRoot::AddDevice(const Entry& entry, const PseudoTerminal& terminal) {
    AddEntries(entry, Node::Pty, terminal.SlavePath());
    m_devices[entry.number] = nullptr;
}

void FakeHidrawRoot::AddEntries(const Entry& entry, Node node, const std::string& linkTarget) {
    RemoveEntries(entry.number);
    try {
        const std::string device = "sys/class/hidraw/" + HidrawName(entry.number) + "/device/";
        Write(device + "uevent", UeventText(entry));
        Write(device + "report_descriptor",
              std::string(entry.reportDescriptor.begin(), entry.reportDescriptor.end()));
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

void FakeHidrawRoot::RemoveEntries(unsigned number) noexcept {
    std::error_code ignored;
    fs::remove_all(NodePath(m_root, number), ignored);
    fs::remove_all(ClassEntry(m_root, number), ignored);
}

fs::path FakeHidrawRoot::Write(const std::string& relative, const std::string& content) const {
    return WriteFileBelow(m_root, relative, content);
}

std::string FakeHidrawRoot::UeventText(const Entry& entry) {
    const unsigned vendor = entry.vendorId;
    const unsigned product = entry.productId;
    char ids[64];
    std::snprintf(ids, sizeof ids, "%04X:%08X:%08X", BUS_USB, vendor, product);
    char alias[64];
    std::snprintf(alias, sizeof alias, "hid:b%04Xg0001v%08Xp%08X", BUS_USB, vendor, product);
    return "DRIVER=hid-generic\n"
           "HID_ID=" + std::string(ids) + "\n"
           "HID_NAME=" + entry.name + "\n"
           "HID_PHYS=usb-0000:00:14.0-1/input0\n"
           "HID_UNIQ=" + entry.serialNumber + "\n"
           "MODALIAS=" + std::string(alias) + "\n";
}

}  // namespace devsim
