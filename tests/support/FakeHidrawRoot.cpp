#include "FakeHidrawRoot.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "base/FdWait.h"
#include "link/HidrawEnumeration.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned BUS_USB = 0x0003;

std::string Uevent(std::uint32_t vendorId, std::uint32_t productId) {
    char id[64];
    std::snprintf(id, sizeof id, "%04X:%08X:%08X", BUS_USB, static_cast<unsigned>(vendorId),
                  static_cast<unsigned>(productId));
    return "DRIVER=hid-generic\nHID_ID=" + std::string(id) + "\nHID_NAME=Fake HID device\nHID_PHYS=usb-fake/input0\n";
}

void AppendCount(std::vector<unsigned char>& descriptor, int length, unsigned char mainItem) {
    if (length < 1) {
        return;
    }
    const unsigned count = static_cast<unsigned>(length - 1);
    descriptor.insert(descriptor.end(), {0x96, static_cast<unsigned char>(count & 0xFF),
                                         static_cast<unsigned char>(count >> 8), 0x09, 0x01, mainItem, 0x02});
}

}  // namespace

FakeHidrawRoot::Device::Device() {
    m_master.Reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!m_master.IsValid() || ::grantpt(m_master.Get()) != 0 || ::unlockpt(m_master.Get()) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    char name[128];
    if (::ptsname_r(m_master.Get(), name, sizeof name) != 0) {
        throw std::runtime_error("ptsname_r failed");
    }
    m_slavePath = name;
    m_slave.Reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios raw{};
    if (!m_slave.IsValid() || ::tcgetattr(m_slave.Get(), &raw) != 0) {
        throw std::runtime_error("cannot open the pseudo-terminal's slave");
    }
    ::cfmakeraw(&raw);
    if (::tcsetattr(m_slave.Get(), TCSANOW, &raw) != 0 ||
        ::fcntl(m_master.Get(), F_SETFL, ::fcntl(m_master.Get(), F_GETFL) | O_NONBLOCK) != 0) {
        throw std::runtime_error("cannot set up the pseudo-terminal");
    }
}

FakeHidrawRoot::Device::~Device() = default;

bool FakeHidrawRoot::Device::Send(std::span<const unsigned char> bytes) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    while (!bytes.empty()) {
        if (!m_master.IsValid() || WaitForFd(m_master.Get(), POLLOUT, deadline) != FdWait::Ready) {
            return false;
        }
        const ssize_t n = ::write(m_master.Get(), bytes.data(), bytes.size());
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return false;
        }
        bytes = bytes.subspan(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    return true;
}

bool FakeHidrawRoot::Device::Send(const std::string& bytes) {
    return Send(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

std::vector<unsigned char> FakeHidrawRoot::Device::Receive(std::size_t count, std::chrono::milliseconds wait) {
    const Clock::time_point deadline = Clock::now() + wait;
    std::vector<unsigned char> received(count);
    std::size_t got = 0;
    while (got < count && m_master.IsValid() && WaitForFd(m_master.Get(), POLLIN, deadline) == FdWait::Ready) {
        const ssize_t n = ::read(m_master.Get(), received.data() + got, count - got);
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
            break;
        }
        got += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    received.resize(got);
    return received;
}

std::vector<unsigned char> FakeHidrawRoot::Device::Pending() {
    std::vector<unsigned char> pending;
    unsigned char chunk[256];
    for (;;) {
        const ssize_t n = m_master.IsValid() ? ::read(m_master.Get(), chunk, sizeof chunk) : -1;
        if (n <= 0) {
            return pending;
        }
        pending.insert(pending.end(), chunk, chunk + n);
    }
}

void FakeHidrawRoot::Device::Unplug() { m_master.Reset(); }

FakeHidrawRoot::FakeHidrawRoot() = default;

FakeHidrawRoot::~FakeHidrawRoot() = default;

FakeHidrawRoot::Device* FakeHidrawRoot::AddDevice(unsigned number, std::uint32_t vendorId, std::uint32_t productId,
                                                  std::span<const unsigned char> reportDescriptor, Node node) {
    const std::string name = "hidraw" + std::to_string(number);
    const std::string deviceDir = "sys/class/hidraw/" + name + "/device/";
    Write(deviceDir + "uevent", Uevent(vendorId, productId));
    Write(deviceDir + "report_descriptor",
          std::string(reinterpret_cast<const char*>(reportDescriptor.data()), reportDescriptor.size()));
    const std::filesystem::path nodePath = Path() / "dev" / name;
    std::filesystem::create_directories(nodePath.parent_path());
    switch (node) {
    case Node::Pty:
        m_devices.push_back(std::make_unique<Device>());
        std::filesystem::create_symlink(m_devices.back()->SlavePath(), nodePath);
        return m_devices.back().get();
    case Node::Directory:
        std::filesystem::create_directories(nodePath);
        return nullptr;
    case Node::Missing:
        return nullptr;
    }
    return nullptr;
}

std::filesystem::path FakeHidrawRoot::Write(const std::string& relative, const std::string& content) const {
    return m_dir.Write(relative, content);
}

void FakeHidrawRoot::Activate() {
    if (!m_activation) {
        m_activation = std::make_unique<ScopedEnv>(HIDRAW_ROOT_VARIABLE, Path().string());
    }
}

std::vector<unsigned char> FakeHidrawRoot::VendorDescriptor(int inputLength, int outputLength) {
    std::vector<unsigned char> descriptor = {
        0x06, 0x00, 0xFF,  // Usage Page (Vendor Defined 0xFF00)
        0x09, 0x01,        // Usage (1)
        0xA1, 0x01,        // Collection (Application)
        0x15, 0x00,        //   Logical Minimum (0)
        0x26, 0xFF, 0x00,  //   Logical Maximum (255)
        0x75, 0x08,        //   Report Size (8)
    };
    AppendCount(descriptor, inputLength, 0x81);   // Report Count, Usage, Input (Data,Var,Abs)
    AppendCount(descriptor, outputLength, 0x91);  // Report Count, Usage, Output (Data,Var,Abs)
    descriptor.push_back(0xC0);                   // End Collection
    return descriptor;
}

std::vector<unsigned char> FakeHidrawRoot::DescriptorFixture(const std::string& fileName) {
    std::istringstream lines(ReadFileBytes(std::filesystem::path(TEST_DATA_DIR) / "hid" / fileName));
    std::vector<unsigned char> bytes;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream tokens(line.substr(0, line.find('#')));
        for (std::string token; tokens >> token;) {
            bytes.push_back(static_cast<unsigned char>(std::stoul(token, nullptr, 16)));
        }
    }
    return bytes;
}
