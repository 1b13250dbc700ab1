#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "base/UniqueFd.h"

// A hidraw root in a temporary directory, as the link reads it:
// sys/class/hidraw/hidrawN/device/{uevent,report_descriptor} and dev/hidrawN.
// A device's node is a symlink to the slave of a pseudo-terminal in raw mode;
// the test plays the device on the master side.
class FakeHidrawRoot {
public:
    // What dev/hidrawN is.
    enum class Node { Pty, Missing, Directory };

    // The device end of one node: the pseudo-terminal's master.
    class Device {
    public:
        Device();
        ~Device();
        Device(const Device&) = delete;
        Device& operator=(const Device&) = delete;

        const std::string& SlavePath() const { return m_slavePath; }
        // Puts bytes on the line towards the link; true when all went out.
        bool Send(std::span<const unsigned char> bytes);
        bool Send(const std::string& bytes);
        // Bytes the link wrote, until `count` came or `wait` passed.
        std::vector<unsigned char> Receive(std::size_t count,
                                           std::chrono::milliseconds wait = std::chrono::seconds(5));
        // Whatever the link wrote that has not been received yet, without waiting.
        std::vector<unsigned char> Pending();
        // The device vanishes: the master closes, the node hangs up.
        void Unplug();

    private:
        UniqueFd m_master;
        UniqueFd m_slave;  // keeps the raw settings while the link is closed
        std::string m_slavePath;
    };

    FakeHidrawRoot();
    ~FakeHidrawRoot();
    FakeHidrawRoot(const FakeHidrawRoot&) = delete;
    FakeHidrawRoot& operator=(const FakeHidrawRoot&) = delete;

    const std::filesystem::path& Path() const { return m_dir.Path(); }

    // Adds hidrawN with a uevent naming these IDs (bus USB) and the given
    // report descriptor. Returns the device end when the node is a Pty.
    Device* AddDevice(unsigned number, std::uint32_t vendorId, std::uint32_t productId,
                      std::span<const unsigned char> reportDescriptor, Node node = Node::Pty);
    // Writes a file below the root, e.g. to break a uevent.
    std::filesystem::path Write(const std::string& relative, const std::string& content) const;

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
    TempDir m_dir;
    std::vector<std::unique_ptr<Device>> m_devices;
    std::unique_ptr<ScopedEnv> m_activation;
};
