/*
 * Drives the dialog's command sending over a fake HID device and compares what the device received
 * with the log, the details and the last reply that the dialog keeps. A full exchange runs in one
 * order: fill the controls, call OnSendCommand, take the report off the device, answer, then join
 * the worker before reading the results. The answer must follow the report, because input that
 * came before a command is thrown away. HidDialog comes with its device open, while DialogHarness
 * leaves the opening to the test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogHarness.h"
#include "NamedCases.h"
#include "base/ControlIds.h"

using namespace ctl;

namespace {

using named_cases::PrintTo;

// Byte 0 stays zero and the data starts at byte 1, so a report holds at most length - 1 data
// bytes; longer data would be written past the end. Report("Q1\r", 9) gives 0, 'Q', '1', CR and
// five zeros.
std::vector<unsigned char> Report(const std::string& data, std::size_t length) {
    std::vector<unsigned char> report(length, 0);
    std::copy(data.begin(), data.end(), report.begin() + 1);
    return report;
}

void TypeCommand(CTestDlg& dialog, const std::string& text, bool addCr) {
    dialog.SetControlText(IDC_COMMAND_EDIT, text);
    dialog.SetCheck(IDC_ADD_CR, addCr);
}

struct ChunkCase {
    const char* name;
    std::string text;
    bool addCr;
    // Counts the leading zero byte too: 36 leaves room for 35 data bytes, 9 for 8, and 8 for 7.
    int outputLength;
    std::vector<std::string> reports;  // the data of each report
};

class HidChunkingTest : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(HidChunkingTest, SendsThirtyTwoByteChunksInAsManyReportsAsTheyNeed) {
    const ChunkCase& c = GetParam();
    HidDialog hid("TR3000", 75, 9, c.outputLength);
    TypeCommand(hid.dialog, c.text, c.addCr);
    hid.dialog.OnSendCommand();

    const std::size_t length = static_cast<std::size_t>(c.outputLength);
    std::vector<unsigned char> expected;
    for (const std::string& data : c.reports) {
        ASSERT_LT(data.size(), length) << data;
        const std::vector<unsigned char> report = Report(data, length);
        expected.insert(expected.end(), report.begin(), report.end());
    }
    EXPECT_EQ(hid.device->Receive(expected.size()), expected);
    hid.dialog.JoinWorkers();
    // Only after the worker has ended does an empty queue prove that no extra report followed.
    EXPECT_TRUE(hid.device->Pending().empty());
    const std::vector<std::string> log = hid.view.Log();
    ASSERT_GE(log.size(), 5U);
    // Entries 0 and 1 come from opening the device.
    EXPECT_EQ(log[2], "Send UPS command");
    EXPECT_EQ(log[3], c.text);
    EXPECT_EQ(log.back(), "Receive report error!");  // the device never answers here
}

const std::string THIRTY_TWO(32, 'Q');
const std::string EIGHT(8, 'Q');

// The text and its CR are cut into 32-byte chunks first, then each chunk into reports. So 33 bytes
// take two reports of 36 although one has room for 35, and the 11 bytes of "ABCDEFGHIJ" and CR
// become 7 and 4 in reports of 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, HidChunkingTest,
    ::testing::Values(ChunkCase{"EmptyWithoutCr", "", false, 36, {}},
                      ChunkCase{"EmptyWithCr", "", true, 36, {"\r"}},
                      ChunkCase{"ThirtyTwoWithCr", THIRTY_TWO, true, 36, {THIRTY_TWO, "\r"}},
                      ChunkCase{"ThirtyTwoWithoutCr", THIRTY_TWO, false, 36, {THIRTY_TWO}},
                      ChunkCase{"Q1OnShortReports", "Q1", true, 9, {"Q1\r"}},
                      ChunkCase{"ThirtyTwoOnShortReports", THIRTY_TWO, true, 9, {EIGHT, EIGHT, EIGHT, EIGHT, "\r"}},
                      ChunkCase{"LongerThanAReport", "ABCDEFGHIJ", true, 8, {"ABCDEFG", "HIJ\r"}}),
    named_cases::ByName());

TEST(HidReplyTest, ReplyOverThreeInputReportsIsOneLine) {
    HidDialog hid;
    TypeCommand(hid.dialog, "Q1", true);
    hid.dialog.OnSendCommand();
    ASSERT_EQ(hid.device->Receive(36).size(), 36U);
    // The explicit length keeps the NULs that pad the third report to 8 bytes.
    ASSERT_TRUE(hid.device->Send(std::string("ABCDEFGH") + "IJKLMNOP" + std::string("QRST\r\0\0\0", 8)));
    ASSERT_TRUE(hid.view.WaitForLine("ABCDEFGHIJKLMNOPQRST\r"));
    hid.dialog.JoinWorkers();
}

TEST(HidReplyTest, BytesAfterTheCrAreDropped) {
    HidDialog hid;
    TypeCommand(hid.dialog, "Q1", true);
    hid.dialog.OnSendCommand();
    ASSERT_EQ(hid.device->Receive(36).size(), 36U);
    ASSERT_TRUE(hid.device->Send(std::string("AB\rCDEFG")));
    ASSERT_TRUE(hid.view.WaitForLine("AB\r"));
    hid.dialog.JoinWorkers();
}

// A NUL cuts nothing: neither a report that begins with one nor the rest of
// a report after one.
TEST(HidReplyTest, ANulInTheReplyIsShownAndCutsNothing) {
    HidDialog hid;
    TypeCommand(hid.dialog, "Q1", true);
    hid.dialog.OnSendCommand();
    ASSERT_EQ(hid.device->Receive(36).size(), 36U);
    ASSERT_TRUE(hid.device->Send(std::string("(230.0 2")));
    ASSERT_TRUE(hid.device->Send(std::string("\0AB\0CD\r\0", 8)));
    ASSERT_TRUE(hid.view.WaitForLine("(230.0 2\\x00AB\\x00CD\r"));
    hid.dialog.JoinWorkers();
}

TEST(HidReplyTest, ALateReplyNeverPassesForTheNextCommandsReply) {
    HidDialog hid;
    TypeCommand(hid.dialog, "Q1", true);
    hid.dialog.OnSendCommand();
    ASSERT_EQ(hid.device->Receive(36).size(), 36U);
    hid.dialog.JoinWorkers();  // Q1 goes unanswered
    EXPECT_EQ(hid.view.Log().back(), "Receive report error!");
    EXPECT_EQ(hid.view.Details().back(), "no input report within 500 ms; nothing came");
    // These 8 bytes hold no CR, so if they were kept they would run into the front of the next
    // answer.
    ASSERT_TRUE(hid.device->Send(std::string("(Q1 LATE\r", 8)));  // its answer comes now
    TypeCommand(hid.dialog, "FWV", true);
    hid.dialog.OnSendCommand();
    ASSERT_EQ(hid.device->Receive(36).size(), 36U);
    ASSERT_TRUE(hid.device->Send(std::string("(FWV 1\r\0", 8)));
    hid.dialog.JoinWorkers();
    EXPECT_EQ(hid.view.Log().back(), "(FWV 1\r");
    EXPECT_TRUE(hid.dialog.LastReply().answered);
}

TEST(HidReplyTest, NoDeviceOpenRefusesTheCommand) {
    DialogHarness harness({HidEntry("TR3000", CARD_VENDOR_ID, 75)});
    harness.dialog->OnSendCommand();
    EXPECT_EQ(harness.view.Log(), std::vector<std::string>{"Please open device first!"});
}

// The device stays silent, so the close meets a read in progress; 1500 ms leaves slack over that
// read's 500 ms limit.
TEST(HidReplyTest, ClosingWhileTheReplyIsReadWaitsOnlyForThatRead) {
    auto hid = std::make_unique<HidDialog>();
    TypeCommand(hid->dialog, "Q1", true);
    hid->dialog.OnSendCommand();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(hid->dialog.OnSysCommand(SC_CLOSE));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

}  // namespace
