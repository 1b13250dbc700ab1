// An open link tells once that its device went away, however it went, and
// nothing once it was closed: the watch is the link's, started by each open
// and ended by each close.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "config/DeviceEntry.h"
#include "link/CHidDevice.h"
#include "link/CSerialPort.h"
#include "support/FakeHidrawRoot.h"
#include "support/Pty.h"

namespace {

constexpr int PID = 75;
constexpr int COM = 3;
constexpr std::chrono::seconds DEADLINE{10};

// What the links told, and a wait for it.
class Told {
public:
    LinkLossWatch::OnLoss Sink() {
        return [this](const std::string& reason) {
            const std::lock_guard lock(m_mutex);
            m_reasons.push_back(reason);
            m_changed.notify_all();
        };
    }
    bool WaitForOne() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, DEADLINE, [this] { return !m_reasons.empty(); });
    }
    std::vector<std::string> Reasons() {
        const std::lock_guard lock(m_mutex);
        return m_reasons;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_reasons;
};

class LinkLossWatchTest : public testing::Test {
protected:
    LinkLossWatchTest() {
        m_root.Activate();
        m_device = m_root.AddDevice(0, CARD_VENDOR_ID, PID, FakeHidrawRoot::VendorDescriptor(9, 36));
        m_hid.WatchForLoss(m_told.Sink());
        m_serial.SetPortMap({{COM, m_pty.SlavePath()}});
        m_serial.WatchForLoss(m_told.Sink());
    }

    FakeHidrawRoot m_root;
    FakeHidrawRoot::Device* m_device = nullptr;
    Pty m_pty;
    Told m_told;
    CHidDevice m_hid;
    CSerialPort m_serial;
};

std::string Node(const FakeHidrawRoot& root) { return (root.Path() / "dev" / "hidraw0").string(); }

TEST_F(LinkLossWatchTest, AHidDeviceThatHangsUpIsToldOnceAndTheCloseForgetsIt) {
    ASSERT_EQ(m_hid.Open(CARD_VENDOR_ID, PID), 1);
    EXPECT_FALSE(m_hid.Lost());
    m_device->Unplug();
    ASSERT_TRUE(m_told.WaitForOne());
    EXPECT_EQ(m_told.Reasons(), std::vector<std::string>{"the device went away (it hung up)"});
    EXPECT_TRUE(m_hid.Lost());
    m_hid.Close();
    EXPECT_FALSE(m_hid.Lost());
}

TEST_F(LinkLossWatchTest, AHidNodeRemovedIsTold) {
    ASSERT_EQ(m_hid.Open(CARD_VENDOR_ID, PID), 1);
    std::filesystem::remove(Node(m_root));
    ASSERT_TRUE(m_told.WaitForOne());
    EXPECT_EQ(m_told.Reasons(), std::vector<std::string>{"the device went away (" + Node(m_root) + " was removed)"});
}

// The HID watch ended with its close: only the serial line's end is told.
TEST_F(LinkLossWatchTest, ASerialLineThatHangsUpIsToldAndAClosedLinkTellsNothing) {
    ASSERT_EQ(m_hid.Open(CARD_VENDOR_ID, PID), 1);
    m_hid.Close();
    m_device->Unplug();
    ASSERT_EQ(m_serial.Open(COM, 2400), 1);
    m_pty.CloseMaster();
    ASSERT_TRUE(m_told.WaitForOne());
    EXPECT_EQ(m_told.Reasons(), std::vector<std::string>{"the device went away (it hung up)"});
    EXPECT_TRUE(m_serial.Lost());
    EXPECT_FALSE(m_hid.Lost());
}

}  // namespace
