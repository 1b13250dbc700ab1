#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ScopedEnv.h"
#include "devsim/FakeHidrawRoot.h"

// The fake hidraw root of devsim in a temporary directory, as the tests use
// it: device ends that trade byte vectors, the root put in the link's
// environment, descriptors from tests/data/hid.
class FakeHidrawRoot {
public:
    using Node = devsim::FakeHidrawRoot::Node;

    // The device end of one node: its pseudo-terminal's master.
    class Device {
    public:
        explicit Device(devsim::PseudoTerminal& terminal) : m_terminal(terminal) {}

        const std::string& SlavePath() const { return m_terminal.SlavePath(); }
        // Puts bytes on the line towards the link; true when all went out.
        bool Send(std::span<const unsigned char> bytes) { return m_terminal.Send(bytes); }
        bool Send(const std::string& bytes) { return m_terminal.Send(bytes); }
        // Bytes the link wrote, until `count` came or `wait` passed.
        std::vector<unsigned char> Receive(std::size_t count,
                                           std::chrono::milliseconds wait = std::chrono::seconds(5));
        // Whatever the link wrote that has not been received yet, without waiting.
        std::vector<unsigned char> Pending();
        // The device vanishes: the master closes, the node hangs up.
        void Unplug() { m_terminal.CloseMaster(); }

    private:
        devsim::PseudoTerminal& m_terminal;
    };

    FakeHidrawRoot();

    const std::filesystem::path& Path() const { return m_root.Path(); }

    // Adds hidrawN with a uevent naming these IDs (bus USB) and the given
    // report descriptor. Returns the device end when the node is a Pty.
    Device* AddDevice(unsigned number, std::uint32_t vendorId, std::uint32_t productId,
                      std::span<const unsigned char> reportDescriptor, Node node = Node::Pty);
    // The same for an entry of the test's making (serial number, USB port path).
    Device* AddDevice(const devsim::FakeHidrawRoot::Entry& entry, Node node = Node::Pty);
    // hidrawN is unplugged: its entries go and its device end hangs up.
    void Unplug(unsigned number) { m_root.Unplug(number); }
    // Writes a file below the root, e.g. to break a uevent.
    std::filesystem::path Write(const std::string& relative, const std::string& content) const {
        return m_root.Write(relative, content);
    }

    // Points the link at this root (BREVANTOLEMORY_HIDRAW_ROOT) until the
    // object goes away, when the previous value comes back.
    void Activate();

    // A descriptor of one unnumbered input and one unnumbered output report,
    // of these total lengths (report-ID byte included).
    static std::vector<unsigned char> VendorDescriptor(int inputLength, int outputLength);
    // A descriptor kept in tests/data/hid/ as hexadecimal bytes ('#' starts a
    // comment); empty when the file is missing.
    static std::vector<unsigned char> DescriptorFixture(const std::string& fileName);

private:
    devsim::FakeHidrawRoot m_root;
    std::vector<std::unique_ptr<Device>> m_devices;
    std::unique_ptr<ScopedEnv> m_activation;
};
