// Which attached unit an entry stands for: USB port paths from the sysfs
// ancestry, the serial ports a COM port's mapping names, and the wait for a
// unit to be plugged in.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "NamedCases.h"
#include "UsbSerialAdapter.h"
#include "link/DeviceArrival.h"
#include "link/DeviceScan.h"
#include "link/SerialPortChoice.h"
#include "support/FakeHidrawRoot.h"
#include "support/TempDir.h"

namespace {

using named_cases::PrintTo;

namespace fs = std::filesystem;

// An empty usbPort does not mean "no USB device": the fake root then fills in its default, 1-5.
// Product id 75 is the 0000004B of the uevent written by hand below.
devsim::FakeHidrawRoot::Entry HidEntry(unsigned number, const std::string& serial, const std::string& usbPort) {
    devsim::FakeHidrawRoot::Entry entry;
    entry.number = number;
    entry.vendorId = 0x1209;
    entry.productId = 75;
    entry.reportDescriptor = FakeHidrawRoot::VendorDescriptor(9, 9);
    entry.serialNumber = serial;
    entry.usbPort = usbPort;
    return entry;
}

TEST(UsbPortPath, IsTheNameOfTheUsbDeviceAboveTheHidrawEntry) {
    FakeHidrawRoot root;
    root.AddDevice(HidEntry(0, "SN-A", "2-1.4.3"), FakeHidrawRoot::Node::Missing);
    root.AddDevice(HidEntry(4, "", ""), FakeHidrawRoot::Node::Missing);
    // An entry whose device hangs on no USB device (Bluetooth, I2C) has none.
    root.Write("sys/class/hidraw/hidraw7/device/uevent", "HID_ID=0018:00001209:0000004B\n");

    // The indexes below rely on the order by hidraw number: 0, 4, 7.
    const std::vector<AttachedDevice> found = DeviceScan::HidInterfaces(root.Path());
    ASSERT_EQ(found.size(), 3U);
    EXPECT_EQ(found[0].usbPort, "2-1.4.3");
    EXPECT_EQ(found[0].serial, "SN-A");
    EXPECT_EQ(found[1].usbPort, "1-5");  // the fake root's own default
    EXPECT_EQ(found[2].usbPort, "");
    EXPECT_EQ(found[2].node, root.Path() / "dev/hidraw7");
}

// The choice holds a serial number and then a USB port path; an empty one does not narrow. The
// ports are the expected node names, in order.
struct SerialChoiceCase {
    const char* name;
    std::string mapping;  // "dev/..." is below the root
    SerialPortChoice choice;
    std::vector<std::string> ports;
};


class SerialChoice : public testing::TestWithParam<SerialChoiceCase> {};

TEST_P(SerialChoice, NamesThePortsTheMappingAndTheChoiceLeave) {
    TempDir root;
    UsbSerialAdapter{"ttyUSB0", "1-1", "0403:6001", "A", ""}.AddTo(root.Path());
    UsbSerialAdapter{"ttyUSB1", "1-2", "0403:6001", "B", ""}.AddTo(root.Path());
    UsbSerialAdapter{"ttyUSB2", "1-3", "067b:2303", "C", ""}.AddTo(root.Path());
    // The temporary root is known only at run time, so the table gives paths relative to it;
    // "usb:" mappings pass through unchanged.
    const std::string mapping = GetParam().mapping.starts_with("dev/") ? (root.Path() / GetParam().mapping).string()
                                                                       : GetParam().mapping;

    std::vector<std::string> ports;
    for (const AttachedDevice& port : GetParam().choice.Candidates(mapping, root.Path())) {
        ports.push_back(port.node.filename().string());
    }
    EXPECT_EQ(ports, GetParam().ports);
    const std::string device = GetParam().choice.Device(mapping, root.Path());
    // Several candidates are no obstacle here: with ttyUSB0 and ttyUSB1 both left, the device is
    // the first, ttyUSB0. With no candidate, the device must be empty if the mapping gives adapter
    // ids or the choice narrows; a bare missing path such as dev/ttyUSB9 meets neither condition.
    if (!ports.empty()) {
        EXPECT_EQ(fs::path(device).filename(), ports.front());
    } else if (SerialPortChoice::AdapterIds(mapping) || GetParam().choice.Narrows()) {
        EXPECT_EQ(device, "");
    }
}

// Ids and narrowing must hold together: USB port 1-3 exists but belongs to ttyUSB2 with ids
// 067b:2303, so asking for 0403:6001 there leaves nothing. Likewise ttyUSB1 sits at 1-2, so its
// path combined with port 1-1 is narrowed away.
INSTANTIATE_TEST_SUITE_P(
    Mappings, SerialChoice,
    testing::Values(SerialChoiceCase{"AdapterIdsMatchEveryAdapterOfThem", "usb:0403:6001", {}, {"ttyUSB0", "ttyUSB1"}},
                    SerialChoiceCase{"SerialNumberNarrows", "usb:0403:6001", {"B", ""}, {"ttyUSB1"}},
                    SerialChoiceCase{"PortPathNarrows", "usb:0403:6001", {"", "1-1"}, {"ttyUSB0"}},
                    SerialChoiceCase{"PortOfAnotherAdapter", "usb:0403:6001", {"", "1-3"}, {}},
                    SerialChoiceCase{"UpperCaseIds", "usb:067B:2303", {}, {"ttyUSB2"}},
                    SerialChoiceCase{"PathStandsForItself", "dev/ttyUSB1", {}, {"ttyUSB1"}},
                    SerialChoiceCase{"PathNarrowedAway", "dev/ttyUSB1", {"", "1-1"}, {}},
                    SerialChoiceCase{"PathWithItsSerialNumber", "dev/ttyUSB0", {"A", ""}, {"ttyUSB0"}},
                    SerialChoiceCase{"MissingPath", "dev/ttyUSB9", {}, {}},
                    SerialChoiceCase{"MalformedIdsAreAPath", "usb:0403", {}, {}}),
    named_cases::ByName());

// Unlike a choice without a serial number, which takes the first match, a serial number is meant
// to single out one unit. Both adapters stay candidates, but no device is picked, and the count of
// 2 passed to NoneReason selects the message about ambiguity.
TEST(SerialChoice, ASerialNumberSharedByTwoAdaptersPicksNeither) {
    TempDir root;
    UsbSerialAdapter{"ttyUSB0", "1-1", "1a86:7523", "SAME", ""}.AddTo(root.Path());
    UsbSerialAdapter{"ttyUSB1", "1-2", "1a86:7523", "SAME", ""}.AddTo(root.Path());
    const SerialPortChoice choice{"SAME", ""};
    EXPECT_EQ(choice.Candidates("usb:1a86:7523", root.Path()).size(), 2U);
    EXPECT_EQ(choice.Device("usb:1a86:7523", root.Path()), "");
    EXPECT_EQ(choice.NoneReason("usb:1a86:7523", 2),
              "2 serial ports of USB adapters 1a86:7523 have the serial number \"SAME\"; name one by its node");
}

TEST(SerialChoice, SaysWhyNothingMatches) {
    EXPECT_EQ((SerialPortChoice{"B", "1-3"}.NoneReason("usb:0403:6001", 0)),
              "no serial port of a USB adapter 0403:6001 is attached with the serial number \"B\" at USB port 1-3");
    EXPECT_EQ(SerialPortChoice{}.NoneReason("/dev/ttyUSB4", 0), "no attached serial port is /dev/ttyUSB4");
}

// The waiter calls present() once it watches the folders; the test changes
// them only after that, so every change must wake it.
class ArrivalTest : public testing::Test {
protected:
    // Returns whether the node appeared before the patience ran out. The promise is fulfilled on
    // the first call only, because setting it twice would throw.
    bool Wait(std::chrono::milliseconds patience) {
        return m_arrival.WaitUntil({m_dev}, std::chrono::steady_clock::now() + patience, [this] {
            if (++m_calls == 1) {
                m_watching.set_value();
            }
            // Looks at the link itself, not its target, and gives false while the folder does not
            // exist yet.
            return fs::is_symlink(m_dev / "hidraw0");
        });
    }

    TempDir m_dir;
    // Neither root nor dev exists at the start, so the wait begins on a path that is still to be
    // made. This initialiser uses m_dir, which must stay declared before it.
    fs::path m_dev = m_dir.Path() / "root/dev";
    DeviceArrival m_arrival;
    std::atomic<int> m_calls{0};
    std::promise<void> m_watching;
};

TEST_F(ArrivalTest, ANodeInAFolderMadeAfterTheWaitBeganEndsIt) {
    std::thread plug([this] {
        m_watching.get_future().wait();
        // Makes two folders, root and then dev. With the first call and the node, that gives the
        // limit of 1 + 2 + 1 = 4 calls below.
        fs::create_directories(m_dev);
        fs::create_symlink("/dev/null", m_dev / "hidraw0");
    });
    EXPECT_TRUE(Wait(std::chrono::seconds(20)));
    plug.join();
    // Once at the start and once for each folder and the node at most: woken, not polling.
    EXPECT_LE(m_calls.load(), 4);
}

TEST_F(ArrivalTest, EndsWithoutTheNodeAtItsDeadlineOrAtOnceWhenInterrupted) {
    EXPECT_FALSE(Wait(std::chrono::milliseconds(100)));
    // A promise can be fulfilled only once, so the second wait needs a new one, and the count must
    // restart for its first call to fulfil it. Without the reset, the stop thread would wait
    // forever and the join would hang. Both happen before that thread starts, since it takes its
    // future from the new promise.
    m_watching = {};
    m_calls = 0;
    std::thread stop([this] {
        m_watching.get_future().wait();
        m_arrival.Interrupt();
    });
    const auto start = std::chrono::steady_clock::now();
    // No node is made, so the result is false whether the wait was interrupted or ran out; only
    // the time tells them apart. Ending under 20 s shows that the interrupt did it, not the 60 s
    // deadline.
    EXPECT_FALSE(Wait(std::chrono::seconds(60)));
    stop.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

}  // namespace
