/*
 * Wraps the devsim hidraw root for tests, turning the strings its terminals trade into byte
 * vectors. AddDevice lets the devsim root create the node and keeps a Device around the terminal
 * it returns; Activate then publishes the root's path in the environment. Device objects belong to
 * this root, so their pointers must not be used after it is gone.
 */
#include "FakeHidrawRoot.h"

#include <sstream>

#include "TempDir.h"
#include "devsim/VendorReportDescriptor.h"
#include "link/HidrawEnumeration.h"

namespace {

std::vector<unsigned char> AsBytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

std::vector<unsigned char> FakeHidrawRoot::Device::Receive(std::size_t count, std::chrono::milliseconds wait) {
    return AsBytes(m_terminal.Receive(count, wait));
}

std::vector<unsigned char> FakeHidrawRoot::Device::Pending() { return AsBytes(m_terminal.Pending()); }

FakeHidrawRoot::FakeHidrawRoot() : m_root(std::nullopt, "brevantolemory-test") {}

FakeHidrawRoot::Device* FakeHidrawRoot::AddDevice(unsigned number, std::uint32_t vendorId, std::uint32_t productId,
                                                  std::span<const unsigned char> reportDescriptor, Node node) {
    // The fields not set here keep the defaults of Entry.
    devsim::FakeHidrawRoot::Entry entry;
    entry.number = number;
    entry.vendorId = vendorId;
    entry.productId = productId;
    entry.reportDescriptor.assign(reportDescriptor.begin(), reportDescriptor.end());
    return AddDevice(entry, node);
}

FakeHidrawRoot::Device* FakeHidrawRoot::AddDevice(const devsim::FakeHidrawRoot::Entry& entry, Node node) {
    devsim::PseudoTerminal* terminal = m_root.AddDevice(entry, node);
    // Without a terminal there is no device end to wrap: nothing is stored and the caller gets
    // null.
    if (terminal == nullptr) {
        return nullptr;
    }
    // Each Device has its own allocation, so pointers handed out earlier stay valid when the
    // vector grows.
    m_devices.push_back(std::make_unique<Device>(*terminal));
    return m_devices.back().get();
}

void FakeHidrawRoot::Activate() {
    // A repeated call keeps the first ScopedEnv, and with it the value to restore.
    if (!m_activation) {
        m_activation = std::make_unique<ScopedEnv>(HIDRAW_ROOT_VARIABLE, Path().string());
    }
}

std::vector<unsigned char> FakeHidrawRoot::VendorDescriptor(int inputLength, int outputLength) {
    return devsim::BuildVendorReportDescriptor(inputLength, outputLength);
}

std::vector<unsigned char> FakeHidrawRoot::DescriptorFixture(const std::string& fileName) {
    std::istringstream lines(ReadFileBytes(std::filesystem::path(TEST_DATA_DIR) / "hid" / fileName));
    std::vector<unsigned char> bytes;
    for (std::string line; std::getline(lines, line);) {
        // Without a '#', find() gives npos and substr() keeps the whole line. "06 00 ff # page"
        // yields the three bytes 0x06, 0x00 and 0xff; a token that does not start as a hexadecimal
        // number makes stoul throw.
        std::istringstream tokens(line.substr(0, line.find('#')));
        for (std::string token; tokens >> token;) {
            bytes.push_back(static_cast<unsigned char>(std::stoul(token, nullptr, 16)));
        }
    }
    return bytes;
}
