/*
 * Drives CHidDevice against a fake tree of hidraw nodes and checks which device it takes, what
 * bytes travel each way and how it reports a device that is silent, unusable or gone. The fixture
 * owns both ends: a test first adds devices to the fake root, then opens the link by vendor and
 * product ID, and then compares what the link wrote or read with what the Device object received
 * or sent. The calls answer 1 or 0, so the reason for a 0 is checked through LastOpenFailure or
 * LastFault.
 */
#include "NamedCases.h"
#include "link/CHidDevice.h"

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/FakeHidrawRoot.h"
#include "support/TempDir.h"

namespace {

using named_cases::PrintTo;

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int VID = 0x1A2B;
constexpr int PID = 0x3C4D;
// The report sizes of the tool's own devices.
constexpr int INPUT_LENGTH = 9;
// Both lengths count the report ID byte in front, so a typical device carries 8 data bytes in and
// 35 out.
constexpr int OUTPUT_LENGTH = 36;
constexpr unsigned char CR = 0x0D;
// No report sent in these tests contains 0xEE, so a byte of a buffer that still holds it was not
// written by the read.
constexpr unsigned char UNTOUCHED = 0xEE;
// What a call that must not wait may take on a loaded machine; that it
// did not wait out the 500 ms a silent device costs, the fault it reports
// shows (bench/ measures how soon it returns).
constexpr milliseconds PROMPTLY{1000};

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Pads with zeros up to the length of a whole report: "\0Q1\r" with length 36 gives those 4 bytes
// and 32 zeros. Text longer than `length` would be cut.
Bytes Report(const std::string& text, std::size_t length) {
    Bytes report = Text(text);
    report.resize(length, 0);
    return report;
}

// The count includes the descriptor that the listing itself opens, so only the difference between
// two counts means anything.
int OpenDescriptorCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// Waits until thread `tid` of this process is asleep in the kernel, which in
// a read is its wait for the device.
bool WaitUntilAsleep(pid_t tid, milliseconds deadline) {
    const std::string stat = "/proc/self/task/" + std::to_string(tid) + "/stat";
    const Clock::time_point end = Clock::now() + deadline;
    while (Clock::now() < end) {
        // Opened anew in each round, because the state has to be read afresh.
        std::ifstream in(stat);
        std::string line;
        std::getline(in, line);
        // The thread's name stands in parentheses before the state and may itself hold spaces or
        // parentheses, so the last ") " is the one to go by: in "7 (a) b) S 1" it leads to the S.
        const std::size_t state = line.rfind(") ");
        if (state != std::string::npos && state + 2 < line.size() && line[state + 2] == 'S') {
            return true;
        }
        std::this_thread::sleep_for(milliseconds(1));
    }
    return false;
}

class HidDeviceTest : public testing::Test {
protected:
    void SetUp() override { m_root.Activate(); }

    FakeHidrawRoot::Device* AddTypicalDevice(unsigned number = 0, int vid = VID, int pid = PID) {
        return m_root.AddDevice(number, vid, pid, FakeHidrawRoot::VendorDescriptor(INPUT_LENGTH, OUTPUT_LENGTH));
    }

    int Write(const std::string& text) {
        return m_hid.WriteReport(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    }

    // Members are destroyed in reverse order, so the link goes before the fake root it was opened
    // on.
    FakeHidrawRoot m_root;
    CHidDevice m_hid;
};

// ---- Open: which device is taken.

TEST_F(HidDeviceTest, TakesTheFirstMatchInNumericOrder) {
    // As text, "hidraw10" sorts before "hidraw2", and number 10 is also added first. Only a
    // numeric comparison therefore takes number 2; number 1 comes earlier still but has another
    // product ID.
    FakeHidrawRoot::Device* tenth = AddTypicalDevice(10);
    FakeHidrawRoot::Device* second = AddTypicalDevice(2);
    AddTypicalDevice(1, VID, PID + 1);

    ASSERT_EQ(m_hid.Open(VID, PID), 1);
    EXPECT_EQ(m_hid.IsOpen(), 1);
    ASSERT_EQ(Write("Q1\r"), 1);

    EXPECT_EQ(second->Receive(OUTPUT_LENGTH), Report(std::string("\0Q1\r", 4), OUTPUT_LENGTH));
    EXPECT_TRUE(tenth->Pending().empty());
}

// One pair of arguments for Open; `expected` is the answer of both Open and the IsOpen after it.
struct IdCase {
    const char* name;
    int vid;
    int pid;
    int expected;
};

// The base fixture is already a testing::Test, so the parameter comes in through
// WithParamInterface and not through TestWithParam.
class HidDeviceIds : public HidDeviceTest, public testing::WithParamInterface<IdCase> {};

TEST_P(HidDeviceIds, MatchOnlyExactlyAndWithinSixteenBits) {
    AddTypicalDevice(0);
    // A uevent may hold wider numbers; arguments above 0xFFFF still never match.
    AddTypicalDevice(1, 0x11A2B, 0x13C4D);
    EXPECT_EQ(m_hid.Open(GetParam().vid, GetParam().pid), GetParam().expected);
    EXPECT_EQ(m_hid.IsOpen(), GetParam().expected);
}

// VID + 0x10000 is 0x11A2B, whose lower 16 bits are VID again. An Open that cut its arguments to
// 16 bits would take hidraw0 in both Past16Bits cases, and one that compared them in full would
// take hidraw1 in WideUeventIds.
INSTANTIATE_TEST_SUITE_P(HidIds, HidDeviceIds,
                         testing::Values(IdCase{"Exact", VID, PID, 1}, IdCase{"OtherProduct", VID, PID + 1, 0},
                                         IdCase{"OtherVendor", VID + 1, PID, 0}, IdCase{"Swapped", PID, VID, 0},
                                         IdCase{"VendorPast16Bits", VID + 0x10000, PID, 0},
                                         IdCase{"ProductPast16Bits", VID, PID + 0x10000, 0},
                                         IdCase{"WideUeventIds", 0x11A2B, 0x13C4D, 0},
                                         IdCase{"NegativeVendor", -1, PID, 0}, IdCase{"NegativeProduct", VID, -PID, 0}),
                         named_cases::ByName());

// The first two nodes match by their IDs and fail only when opened, so Open has to go on to the
// next match instead of giving up.
TEST_F(HidDeviceTest, SkipsNodesThatCannotBeOpened) {
    const Bytes descriptor = FakeHidrawRoot::VendorDescriptor(INPUT_LENGTH, OUTPUT_LENGTH);
    m_root.AddDevice(1, VID, PID, descriptor, FakeHidrawRoot::Node::Missing);
    m_root.AddDevice(2, VID, PID, descriptor, FakeHidrawRoot::Node::Directory);
    FakeHidrawRoot::Device* third = m_root.AddDevice(3, VID, PID, descriptor);

    ASSERT_EQ(m_hid.Open(VID, PID), 1);
    ASSERT_EQ(Write("X"), 1);
    EXPECT_EQ(third->Receive(OUTPUT_LENGTH).size(), static_cast<std::size_t>(OUTPUT_LENGTH));
}

// Both links live in one process, so the exclusion has to work between two opens of a node, not
// merely between two processes. Close must release it at once for the second Open to succeed.
TEST_F(HidDeviceTest, ASecondUserIsRefusedWhileTheFirstHoldsTheDevice) {
    AddTypicalDevice();
    ASSERT_EQ(m_hid.Open(VID, PID), 1);
    CHidDevice second;
    EXPECT_EQ(second.Open(VID, PID), 0);
    EXPECT_NE(second.LastOpenFailure().reason.find("is in use by another program or another copy of the tool"),
              std::string::npos);
    m_hid.Close();
    EXPECT_EQ(second.Open(VID, PID), 1);
}

// The uevent carries matching IDs, so it is the type of the file alone that makes Open refuse it.
// The last check shows that the file's contents were left as they were.
TEST_F(HidDeviceTest, ANodeThatIsNoDeviceIsNeverOpened) {
    const std::filesystem::path plain = m_root.Write("dev/hidraw0", "not a device");
    m_root.Write("sys/class/hidraw/hidraw0/device/uevent", "HID_ID=0003:00001A2B:00003C4D\n");
    EXPECT_EQ(m_hid.Open(VID, PID), 0);
    EXPECT_EQ(m_hid.LastOpenFailure().reason, plain.string() + " is not a device node");
    EXPECT_EQ(ReadFileBytes(plain), "not a device");
}

// hidraw0 matches the same IDs and would win by order, so a report that arrives at the second
// device shows that the choice decided.
TEST_F(HidDeviceTest, ChoosesByNodeSerialNumberOrUsbPort) {
    const Bytes descriptor = FakeHidrawRoot::VendorDescriptor(INPUT_LENGTH, OUTPUT_LENGTH);
    m_root.AddDevice(0, VID, PID, descriptor);
    FakeHidrawRoot::Device* second = m_root.AddDevice(1, VID, PID, descriptor);  // at USB port 1-2
    for (const CHidDevice::Choice& choice : {CHidDevice::Choice{m_root.Path() / "dev" / "hidraw1", "", ""},
                                             CHidDevice::Choice{{}, "", "1-2"}}) {
        m_hid.SetChoice(choice);
        // A node is taken whatever the IDs.
        ASSERT_EQ(m_hid.Open(choice.node.empty() ? VID : 0, choice.node.empty() ? PID : 0), 1);
        ASSERT_EQ(Write("X"), 1);
        EXPECT_EQ(second->Receive(OUTPUT_LENGTH).size(), static_cast<std::size_t>(OUTPUT_LENGTH));
        EXPECT_EQ(m_hid.OpenedNode(), m_root.Path() / "dev" / "hidraw1");
        m_hid.Close();
    }

    m_hid.SetChoice({{}, "no-such-serial", ""});
    EXPECT_EQ(m_hid.Open(VID, PID), 0);
    EXPECT_EQ(m_hid.LastOpenFailure().reason,
              "no attached device with VID:PID 1A2B:3C4D has the serial number \"no-such-serial\"");
    // 1-2.4 names a port of a hub at 1-2, where the second device sits. The port has to match
    // whole: comparing only the beginnings would take that device.
    m_hid.SetChoice({{}, "", "1-2.4"});
    EXPECT_EQ(m_hid.Open(VID, PID), 0);
    EXPECT_EQ(m_hid.LastOpenFailure().reason, "no attached device with VID:PID 1A2B:3C4D is plugged in at USB port 1-2.4");
}

TEST_F(HidDeviceTest, NothingMatchingLeavesNothingOpen) {
    AddTypicalDevice(0, VID, PID + 1);
    m_root.AddDevice(1, VID, PID, FakeHidrawRoot::VendorDescriptor(9, 9), FakeHidrawRoot::Node::Missing);
    // Counted after the devices are added, so that any descriptors of the fake devices are part of
    // the baseline and not mistaken for a leak.
    const int baseline = OpenDescriptorCount();

    EXPECT_EQ(m_hid.Open(VID, PID), 0);
    EXPECT_EQ(m_hid.IsOpen(), 0);
    EXPECT_EQ(OpenDescriptorCount(), baseline);
    // hidraw1 matches by its IDs but its node is missing, so the reason given is that node's error
    // and not that nothing matched.
    EXPECT_NE(m_hid.LastOpenFailure().reason.find(": No such file or directory"), std::string::npos);
    EXPECT_EQ(Write("Q1\r"), 0);
    Bytes dest(8, UNTOUCHED);
    EXPECT_EQ(m_hid.ReadReport(dest), 0);

    // An Open that finds nothing also lets go of the device opened before.
    ASSERT_EQ(m_hid.Open(VID, PID + 1), 1);
    // An open link costs exactly one descriptor.
    EXPECT_EQ(OpenDescriptorCount(), baseline + 1);
    EXPECT_EQ(m_hid.Open(VID, PID), 0);
    EXPECT_EQ(OpenDescriptorCount(), baseline);
}

// After a successful Open, IsOpen stays 1 through both Close calls: it tells that a device was
// found, not that one can be used now. The 0 from Write shows that the link is closed, and the
// second Open that it can be used again.
TEST_F(HidDeviceTest, CloseIsSafeAnyTimeAndKeepsTheFoundFlag) {
    FakeHidrawRoot::Device* device = AddTypicalDevice();
    const int baseline = OpenDescriptorCount();
    m_hid.Close();
    EXPECT_EQ(m_hid.IsOpen(), 0);

    ASSERT_EQ(m_hid.Open(VID, PID), 1);
    m_hid.Close();
    m_hid.Close();
    EXPECT_EQ(m_hid.IsOpen(), 1);
    EXPECT_EQ(OpenDescriptorCount(), baseline);
    EXPECT_EQ(Write("Q1\r"), 0);
    EXPECT_TRUE(device->Pending().empty());

    ASSERT_EQ(m_hid.Open(VID, PID), 1);
    ASSERT_EQ(Write("Q1\r"), 1);
    EXPECT_EQ(device->Receive(OUTPUT_LENGTH).size(), static_cast<std::size_t>(OUTPUT_LENGTH));
}

// ---- Writing.

TEST_F(HidDeviceTest, WritesExactlyOneOutputReport) {
    FakeHidrawRoot::Device* device = AddTypicalDevice();
    ASSERT_EQ(m_hid.Open(VID, PID), 1);
    EXPECT_EQ(m_hid.InputReportByteLength(), INPUT_LENGTH);
    EXPECT_EQ(m_hid.OutputReportByteLength(), OUTPUT_LENGTH);

    ASSERT_EQ(Write("Q1\r"), 1);

    // Byte 0 is the report ID, which is 0 for a device without numbered reports, so the text
    // starts at index 1 and zeros fill the rest.
    Bytes expected(OUTPUT_LENGTH, 0);
    expected[1] = 'Q';
    expected[2] = '1';
    expected[3] = CR;
    EXPECT_EQ(device->Receive(OUTPUT_LENGTH), expected);
    EXPECT_TRUE(device->Pending().empty());
}

TEST_F(HidDeviceTest, WriteCutsDataToTheReportAndNeverReadsPastIt) {
    FakeHidrawRoot::Device* device = m_root.AddDevice(0, VID, PID, FakeHidrawRoot::VendorDescriptor(9, 9));
    ASSERT_EQ(m_hid.Open(VID, PID), 1);

    ASSERT_EQ(Write("ABCDEFGHIJKLMNOPQRST"), 1);
    EXPECT_EQ(device->Receive(9), Report(std::string("\0ABCDEFGH", 9), 9));

    // A negative size counts as no data: the call still succeeds and sends a whole report of
    // zeros, without the Z.
    const unsigned char data[] = {'Z'};
    ASSERT_EQ(m_hid.WriteReport(data, -5), 1);
    EXPECT_EQ(device->Receive(9), Bytes(9, 0));
    EXPECT_TRUE(device->Pending().empty());
}

// ---- Reading.

struct ReadCase {
    std::string name;
    Bytes sent;  // the 8 data bytes of one input report
    // The length of the span given to ReadReport. All 8 bytes of the buffer are compared
    // afterwards, so a write past the span shows up.
    std::size_t destSize;
    Bytes expected;  // dest, a buffer of 8 bytes, after the read
};


class HidDeviceRead : public HidDeviceTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(HidDeviceRead, CopiesDataBytesUpToAndIncludingTheFirstCr) {
    FakeHidrawRoot::Device* device = AddTypicalDevice();
    ASSERT_EQ(m_hid.Open(VID, PID), 1);
    Bytes buffer(8, UNTOUCHED);

    ASSERT_TRUE(device->Send(GetParam().sent));
    // The answer 1 means that a report was taken, not that bytes were copied: it holds for an
    // empty span too.
    ASSERT_EQ(m_hid.ReadReport(std::span(buffer).first(GetParam().destSize)), 1);

    EXPECT_EQ(buffer, GetParam().expected);
}

constexpr unsigned char U = UNTOUCHED;

// Zeros neither end the copy nor are left out. LeadingZeroDataByte copies 00, X and CR and stops
// there, while ZeroFillIsData contains no CR and so copies all 8 bytes.
INSTANTIATE_TEST_SUITE_P(
    HidReads, HidDeviceRead,
    testing::Values(ReadCase{"BytesBehindTheCrStay", Text("AB\rCDEFG"), 8, {'A', 'B', CR, U, U, U, U, U}},
                    ReadCase{"LeadingZeroDataByte", {0x00, 'X', CR, 'Y', 0, 0, 0, 0}, 8, {0x00, 'X', CR, U, U, U, U, U}},
                    ReadCase{"ZeroFillIsData", {'A', 0, 0, 0, 0, 0, 0, 0}, 8, {'A', 0, 0, 0, 0, 0, 0, 0}},
                    ReadCase{"StopsAtTheEndOfDest", Text("ABCDEFGH"), 3, {'A', 'B', 'C', U, U, U, U, U}},
                    ReadCase{"EmptyDestTakesTheReport", Text("ABCDEFGH"), 0, Bytes(8, U)}),
    named_cases::ByName());

TEST_F(HidDeviceTest, SilentDeviceTimesOutAfterHalfASecondLeavingDestUntouched) {
    FakeHidrawRoot::Device* device = AddTypicalDevice();
    ASSERT_EQ(m_hid.Open(VID, PID), 1);
    Bytes dest(8, UNTOUCHED);

    const Clock::time_point start = Clock::now();
    EXPECT_EQ(m_hid.ReadReport(dest), 0);
    const auto waited = Clock::now() - start;
    // With a wait of 500 ms, anything from 495 ms to just under 1500 ms passes, which leaves room
    // for clock rounding and a loaded machine.
    EXPECT_GE(waited, CHidDevice::HID_REPORT_WAIT - milliseconds(5));
    EXPECT_LT(waited, CHidDevice::HID_REPORT_WAIT + milliseconds(1000));
    EXPECT_EQ(dest, Bytes(8, UNTOUCHED));

    // A report that comes late lands in no caller's buffer; the next read
    // takes it.
    ASSERT_TRUE(device->Send("late\r..."));
    EXPECT_EQ(dest, Bytes(8, UNTOUCHED));
    ASSERT_EQ(m_hid.ReadReport(dest), 1);
    EXPECT_EQ(dest, (Bytes{'l', 'a', 't', 'e', CR, UNTOUCHED, UNTOUCHED, UNTOUCHED}));
}

// Three bytes arrive where 8 are due. Although they end in a CR, the read fails and copies none of
// them.
TEST_F(HidDeviceTest, PartOfAReportIsNoReport) {
    FakeHidrawRoot::Device* device = AddTypicalDevice();
    ASSERT_EQ(m_hid.Open(VID, PID), 1);
    Bytes dest(8, UNTOUCHED);

    ASSERT_TRUE(device->Send("AB\r"));
    EXPECT_EQ(m_hid.ReadReport(dest), 0);
    EXPECT_EQ(dest, Bytes(8, UNTOUCHED));
}

TEST_F(HidDeviceTest, AReportThatWaitsIsReadWithoutWaitingForOne) {
    FakeHidrawRoot::Device* device = AddTypicalDevice();
    ASSERT_EQ(m_hid.Open(VID, PID), 1);
    Bytes dest(8, UNTOUCHED);

    const Clock::time_point start = Clock::now();
    EXPECT_EQ(m_hid.ReadWaitingReport(dest), 0);
    EXPECT_LT(Clock::now() - start, CHidDevice::HID_REPORT_WAIT);
    EXPECT_EQ(dest, Bytes(8, UNTOUCHED));

    // Two reports come at once: once the first is read, the second waits.
    ASSERT_TRUE(device->Send(std::string("\r\0\0\0\0\0\0\0E\r\0\0\0\0\0\0", 16)));
    ASSERT_EQ(m_hid.ReadReport(dest), 1);
    // The first report left only a CR in dest[0]. This one overwrites it with E and puts its CR in
    // dest[1], so the other six bytes still hold the filler.
    ASSERT_EQ(m_hid.ReadWaitingReport(dest), 1);
    EXPECT_EQ(dest, (Bytes{'E', CR, UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED}));
}

// A report whose descriptor gives it no data bytes carries nothing either way,
// and says so rather than that the device is not open.
TEST_F(HidDeviceTest, AReportWithoutDataBytesIsRefusedWithItsReason) {
    // A length of 1 is the ID byte alone. Open still succeeds; it is the read and the write that
    // refuse.
    m_root.AddDevice(0, VID, PID, FakeHidrawRoot::VendorDescriptor(1, 1));
    ASSERT_EQ(m_hid.Open(VID, PID), 1);
    Bytes dest(8, UNTOUCHED);
    EXPECT_EQ(m_hid.ReadReport(dest), 0);
    EXPECT_EQ(m_hid.LastFault().kind, LinkFault::Kind::EmptyReport);
    EXPECT_EQ(Write("Q1\r"), 0);
    EXPECT_EQ(m_hid.LastFault().Describe(), "the device's report descriptor gives that report no data bytes");
}

TEST_F(HidDeviceTest, LargeUnnumberedReportsTravelWhole) {
    constexpr int LENGTH = 65;
    FakeHidrawRoot::Device* device = m_root.AddDevice(0, VID, PID, FakeHidrawRoot::VendorDescriptor(LENGTH, LENGTH));
    ASSERT_EQ(m_hid.Open(VID, PID), 1);
    ASSERT_EQ(m_hid.InputReportByteLength(), LENGTH);

    Bytes sent(LENGTH - 1);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        sent[i] = static_cast<unsigned char>('0' + i % 10);
    }
    // The other bytes are digits, so this is the only CR. The read copies indexes 0 to 49, 50
    // bytes, and leaves out the 14 behind it.
    sent[49] = CR;
    ASSERT_TRUE(device->Send(sent));
    Bytes dest(100, UNTOUCHED);
    ASSERT_EQ(m_hid.ReadReport(dest), 1);
    Bytes expected(sent.begin(), sent.begin() + 50);
    expected.resize(100, UNTOUCHED);
    EXPECT_EQ(dest, expected);

    const std::string command(40, 'c');
    ASSERT_EQ(Write(command), 1);
    EXPECT_EQ(device->Receive(LENGTH), Report('\0' + command, LENGTH));
}

// The USB-to-UART bridge's own descriptor: numbered reports of up to 61
// bytes. The first byte of a report is its ID, and the data follows it.
TEST_F(HidDeviceTest, NumberedReportsCarryTheirIdInFront) {
    constexpr int LENGTH = 61;
    FakeHidrawRoot::Device* device =
        m_root.AddDevice(0, VID, PID, FakeHidrawRoot::DescriptorFixture("silabs-hid-to-uart.hex"));
    ASSERT_EQ(m_hid.Open(VID, PID), 1);
    ASSERT_EQ(m_hid.InputReportByteLength(), LENGTH);
    ASSERT_EQ(m_hid.OutputReportByteLength(), LENGTH);

    // With numbered reports the ID travels too, so the device sends all 61 bytes, not 60. The read
    // drops the ID: dest gets the 13 characters up to the CR, and 51 bytes stay untouched.
    ASSERT_TRUE(device->Send(Report("\x01(230.0 229.5\r", LENGTH)));
    Bytes dest(64, UNTOUCHED);
    ASSERT_EQ(m_hid.ReadReport(dest), 1);
    Bytes expected = Text("(230.0 229.5\r");
    expected.resize(64, UNTOUCHED);
    EXPECT_EQ(dest, expected);

    ASSERT_EQ(Write("Q1\r"), 1);
    EXPECT_EQ(device->Receive(LENGTH), Report(std::string("\0Q1\r", 4), LENGTH));
}

// ---- A device that goes away.

TEST_F(HidDeviceTest, VanishedDeviceFailsPromptly) {
    FakeHidrawRoot::Device* device = AddTypicalDevice();
    ASSERT_EQ(m_hid.Open(VID, PID), 1);
    Bytes dest(8, UNTOUCHED);

    std::promise<pid_t> readerTid;
    std::atomic<int> result{-1};
    std::atomic<Clock::rep> returnedAt{0};
    std::thread reader([&] {
        // /proc/self/task lists threads by the kernel's ID, which std::thread::id does not give,
        // so the reader has to report its own.
        readerTid.set_value(::gettid());
        result = m_hid.ReadReport(dest);
        // Stamped in the reader itself, so that the time the join takes does not count.
        returnedAt = Clock::now().time_since_epoch().count();
    });
    // Unplugging earlier could let the read find the device already gone, and the test would miss
    // the case of a read that is woken from its wait.
    const bool waiting = WaitUntilAsleep(readerTid.get_future().get(), milliseconds(5000));
    const Clock::time_point unplugged = Clock::now();
    device->Unplug();
    reader.join();

    // Checked only after the join: a failed ASSERT returns from the test, and destroying a
    // std::thread that is still joinable ends the whole program.
    ASSERT_TRUE(waiting);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(m_hid.LastFault().kind, LinkFault::Kind::Gone);
    EXPECT_LT(Clock::time_point(Clock::duration(returnedAt.load())) - unplugged, PROMPTLY);
    EXPECT_EQ(dest, Bytes(8, UNTOUCHED));

    // Later reads and writes fail at once; the link stays open until Close.
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(m_hid.ReadReport(dest), 0);
    EXPECT_EQ(Write("Q1\r"), 0);
    EXPECT_LT(Clock::now() - start, PROMPTLY);
    EXPECT_EQ(m_hid.IsOpen(), 1);
}

// The node and its uevent are still there, so Open succeeds by the IDs. Without a descriptor both
// lengths are 0, and reads and writes fail.
TEST_F(HidDeviceTest, UnreadableDescriptorLeavesTheDeviceUnusable) {
    AddTypicalDevice();
    std::filesystem::remove(m_root.Path() / "sys/class/hidraw/hidraw0/device/report_descriptor");

    ASSERT_EQ(m_hid.Open(VID, PID), 1);
    EXPECT_EQ(m_hid.InputReportByteLength(), 0);
    EXPECT_EQ(m_hid.OutputReportByteLength(), 0);
    const Clock::time_point start = Clock::now();
    Bytes dest(8, UNTOUCHED);
    EXPECT_EQ(m_hid.ReadReport(dest), 0);
    EXPECT_EQ(Write("Q1\r"), 0);
    EXPECT_LT(Clock::now() - start, PROMPTLY);
}

}  // namespace
