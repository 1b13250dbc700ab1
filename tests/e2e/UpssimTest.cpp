// The simulator as the tool meets it: a separate process behind a
// pseudo-terminal, in serial mode and as a HID device in a fake hidraw root.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "NamedCases.h"
#include "e2e/UpssimToolEnd.h"
#include "link/HidReportDescriptor.h"
#include "base/UniqueFd.h"
#include "support/TempDir.h"
#include "support/UpssimProcess.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace upssim_test;

namespace {

using named_cases::PrintTo;

// Runs the simulator under chosen options and compares what comes back, byte by byte, with what
// those options promise. A test builds its own UpssimProcess, so no simulator state passes from
// one test to another. FirstLine() then tells where to connect: in serial mode it is the
// terminal's path, in HID mode the root directory, under which a link in dev leads to the
// terminal. ToolEnd writes commands there and waits for an exact number of bytes, while Stray()
// checks that nothing more arrives. Files the simulator leaves behind, such as records,
// descriptors and the fake root itself, are compared as raw bytes.
const std::string Q1_REPLY = "(230.0 230.0 230.0 021 50.0 2.27 25.0 00001001\r";

// Gives an empty string when the path is no symbolic link, because read_symlink would throw there.
// The caller's next check on the path then fails as an ordinary test failure.
std::string ReadLink(const fs::path& link) {
    return fs::is_symlink(link) ? fs::read_symlink(link).string() : std::string();
}

// ---------------------------------------------------------------- serial mode

TEST(UpssimSerial, AnswersEveryPresetAndTheReplyTextForAnythingElse) {
    // The doubled backslash hands the simulator the four characters \x21, which it decodes itself
    // to '!'. It also adds the CR, so the reply on the line is "ERR!\r".
    UpssimProcess sim({"serial", "--reply", "ERR\\x21"});
    ToolEnd tool(sim.FirstLine());

    // The last three rows show that a command must match exactly: lower case, a trailing space and
    // an empty line all get the reply text.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"Q1", Q1_REPLY},
        {"Lf ?", "(50.0\r"},
        {"Bl ?", "(100\r"},
        {"V", "(V 02.10\r"},
        {"V2", "(V2 01.05\r"},
        {"V3", "(V3 00.07\r"},
        {"BTUN", "(BTUN 0\r"},
        {"Si ?", "(Si 1000VA\r"},
        {"BRR", "(BRR 2025/01/15\r"},
        {"UAS", "(UAS 0\r"},
        {"CF", "#230.0 004 048.0 50.0\r"},
        {"CF2", "(CF2 220 230 240\r"},
        {"FWV", "(FWV 04.00.07\r"},
        {"q1", "ERR!\r"},
        {"Q1 ", "ERR!\r"},
        {"", "ERR!\r"},
    };
    for (const auto& [command, reply] : table) {
        // The expected length is also the number of bytes waited for. A surplus byte would stay
        // unread and turn up at the front of the next row's reply.
        EXPECT_EQ(tool.Exchange(command + '\r', reply.size()), reply) << command;
    }
    // (MMM.M NNN.N PPP.P QQQ RR.R S.SS TT.T bbbbbbbb
    EXPECT_THAT(Q1_REPLY, ::testing::MatchesRegex("\\([0-9]{3}\\.[0-9] [0-9]{3}\\.[0-9] [0-9]{3}\\.[0-9] [0-9]{3} "
                                                  "[0-9]{2}\\.[0-9] [0-9]\\.[0-9]{2} [0-9]{2}\\.[0-9] [01]{8}\r"));
    EXPECT_EQ(sim.Stop(), 0);
}

// The action commands get no answer; Q1's status bits tell what they did.
// F and I answer as the table says.
TEST(UpssimSerial, ActionCommandsShowInTheStatusBitsOfQ1) {
    UpssimProcess sim({"serial"});
    ToolEnd tool(sim.FirstLine());
    EXPECT_EQ(tool.Exchange("F\r", 22), "#230.0 004 048.0 50.0\r");
    EXPECT_EQ(tool.Exchange("I\r", 39), "#Brevantolemory  TR3000     04.00.07  \r");
    // The steps build on each other, so their order matters. From 00001001, Q flips the last bit
    // and a second Q flips it back; T and T05 set the third bit from the right until CT clears it;
    // S.5 and S03R0010 set the second from the right until C clears it.
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"Q", "00001000"},  {"Q", "00001001"},   {"T", "00001101"},  {"CT", "00001001"},
        {"T05", "00001101"}, {"CT", "00001001"}, {"S.5", "00001011"}, {"C", "00001001"},
        {"S03R0010", "00001011"}, {"C", "00001001"},
    };
    for (const auto& [command, bits] : steps) {
        // Nothing is read after the action command. If it did answer, those bytes would come ahead
        // of Q1's reply and shift the bits compared below.
        tool.Send(command + '\r');
        const std::string reply = tool.Exchange("Q1\r", Q1_REPLY.size());
        // The reply is 47 bytes long, so the eight bits start at 47 - 9 = 38 and the closing CR is
        // left out.
        EXPECT_EQ(reply.substr(reply.size() - 9, 8), bits) << command << ": " << reply;
    }
}

// Live, readings move from one to the next and keep their form.
TEST(UpssimSerial, LiveReadingsMoveAndKeepTheirForm) {
    UpssimProcess sim({"serial", "--live"});
    ToolEnd tool(sim.FirstLine());
    std::set<std::string> readings;
    for (int i = 0; i < 4; ++i) {
        const std::string reply = tool.Exchange("Q1\r", Q1_REPLY.size());
        // The widths are fixed as well as the form: a live reading has as many bytes as Q1_REPLY,
        // which is why that size can be used to receive it.
        EXPECT_THAT(reply, ::testing::MatchesRegex("\\(2[0-9]{2}\\.[0-9] 2[0-9]{2}\\.[0-9] 2[0-9]{2}\\.[0-9] [0-9]{3} "
                                                   "[0-9]{2}\\.[0-9] [0-9]\\.[0-9]{2} [0-9]{2}\\.[0-9] [01]{8}\r"));
        readings.insert(reply);
    }
    // Two different replies among the four are enough, since neighbouring readings may happen to
    // be equal.
    EXPECT_GT(readings.size(), 1U);
}

// At the line's pace every byte takes ten bits' time at the rate the tool
// set, both ways, and a new rate counts from the change: Q1 and its answer
// (50 bytes) take 0.42 s at 1200 baud and 1.67 s at 300, an unknown command of
// 40 bytes 1.33 s at 300 before its NAK.
TEST(UpssimSerial, LinePaceGivesEveryByteItsTimeAtTheRateTheToolSet) {
    UpssimProcess sim({"serial", "--line-pace"});
    ToolEnd tool(sim.FirstLine(), B1200);
    // Measures from before the command is written until the last reply byte is read, so the time
    // of both directions is included.
    const auto timed = [&tool](const std::string& command, const std::string& reply) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(tool.Exchange(command, reply.size()), reply);
        return std::chrono::steady_clock::now() - start;
    };
    // Only lower limits are checked, each a little under the computed time: 50 bytes of 10 bits at
    // 1200 baud are 500 / 1200 = 0.417 s. A busy machine can make the exchange slower but not
    // faster.
    EXPECT_GE(timed("Q1\r", Q1_REPLY), 400ms);
    tool.SetSpeed(B300);
    EXPECT_GE(timed("Q1\r", Q1_REPLY), 1600ms);
    // The long command shows that incoming bytes are paced too. The four bytes of the NAK alone
    // would take only 4 * 10 / 300 = 0.13 s, far below the limit.
    EXPECT_GE(timed(std::string(39, 'x') + "\r", "NAK\r"), 1300ms);
}

TEST(UpssimSerial, CommandsAreLinesWhateverTheirWritesAre) {
    UpssimProcess sim({"serial"});
    ToolEnd tool(sim.FirstLine());

    // The first write holds one whole command and the start of the next. The V must wait for its
    // CR; taken as a command at the end of the write, it would bring the answer to V instead of
    // V2.
    tool.Send("Bl ?\rV");
    EXPECT_EQ(tool.Receive(5), "(100\r");
    tool.Send("2\rCF");
    tool.Send("2\rnope\r");
    // The sum is the lengths of the three answers, 31 bytes, in the order their commands were
    // completed. NAK with a CR is the reply to an unknown command when no --reply is given.
    EXPECT_EQ(tool.Receive(10 + 17 + 4), "(V2 01.05\r(CF2 220 230 240\rNAK\r");
}

TEST(UpssimSerial, SilentNeverAnswers) {
    UpssimProcess sim({"serial", "--silent"});
    ToolEnd tool(sim.FirstLine());
    tool.Send("Q1\r");
    EXPECT_EQ(tool.Stray(), "");
}

TEST(UpssimSerial, TrailingBytesFollowEveryAnswerAfterTheDelay) {
    // The simulator decodes the trailing text to five bytes: X, Y, CR, NUL, Z. The expected
    // strings therefore need explicit lengths, 14 + 5 = 19 and 4 + 5 = 9, or they would end at the
    // NUL.
    UpssimProcess sim({"serial", "--trailing", "XY\\r\\x00Z", "--delay", "250"});
    ToolEnd tool(sim.FirstLine());

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(tool.Exchange("FWV\r", 19), std::string("(FWV 04.00.07\rXY\r\0Z", 19));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
    EXPECT_EQ(tool.Exchange("?\r", 9), std::string("NAK\rXY\r\0Z", 9));
}

TEST(UpssimSerial, RecordsEveryByteAndServesTheToolAgainAfterItClosed) {
    TempDir dir;
    // The file has content beforehand, so the final comparison also shows that recording appends
    // and does not overwrite.
    const fs::path record = dir.Write("record.bin", "earlier|");
    UpssimProcess sim({"serial", "--record", record.string()});
    {
        ToolEnd tool(sim.FirstLine());
        // Six bytes make two commands: Q1, and an unknown one of the bytes 0x01 and 0xFF. The
        // enclosing block closes the terminal afterwards, and the simulator has to outlast that.
        EXPECT_EQ(tool.Exchange(std::string("Q1\r\x01\xff\r", 6), Q1_REPLY.size() + 4), Q1_REPLY + "NAK\r");
    }
    ToolEnd again(sim.FirstLine());
    EXPECT_EQ(again.Exchange("V3\r", 10), "(V3 00.07\r");

    // Read while the simulator still runs, so the bytes must be in the file by the time V3 is
    // answered: 8 earlier ones, 6 from the first connection and 3 from the second.
    EXPECT_EQ(ReadFileBytes(record), std::string("earlier|Q1\r\x01\xff\rV3\r", 17));
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(UpssimSerial, ReplyToAllAnswersThePresetsWithTheReplyText) {
    UpssimProcess sim({"serial", "--reply-to-all", "--reply", "(\\x00?"});
    ToolEnd tool(sim.FirstLine());
    EXPECT_EQ(tool.Exchange("Q1\r", 4), std::string("(\0?\r", 4));
}

// The answer without its CR, again and again, until a command brings another.
TEST(UpssimSerial, StreamNeverEndsALineAndTheNextCommandReplacesIt) {
    UpssimProcess sim({"serial", "--stream"});
    ToolEnd tool(sim.FirstLine());
    tool.Send("V\r");
    const std::string first = tool.Receive(20000);
    EXPECT_EQ(first.size(), 20000U);
    // Without its CR the answer is 8 characters, so 16 characters show two copies joined with
    // nothing between them.
    EXPECT_EQ(first.substr(0, 16), "(V 02.10(V 02.10");
    EXPECT_EQ(first.find('\r'), std::string::npos);
    tool.Send("V2\r");
    // What the line held of the first stream comes before the second.
    const std::string next = tool.Receive(200000);
    // Searched for anywhere, since an unknown amount of the first stream is still queued. The
    // large count reads past that remainder, and the doubled text shows that the new answer
    // repeats as well.
    EXPECT_NE(next.find("(V2 01.05(V2 01.05"), std::string::npos);
    EXPECT_EQ(next.find('\r'), std::string::npos);
}

TEST(UpssimSerial, VanishesAtTheKthCommand) {
    UpssimProcess sim({"serial", "--vanish-at-command", "2"});
    ToolEnd tool(sim.FirstLine());
    EXPECT_EQ(tool.Exchange("V\r", 9), "(V 02.10\r");
    tool.Send("V\r");
    // HangsUp() polls a single time, so an answer arriving before the hang-up would make it false.
    EXPECT_TRUE(tool.HangsUp());
}

TEST(UpssimProcessTest, StopsCleanlyOnSigtermAndSigint) {
    UpssimProcess bySigterm({"serial"});
    EXPECT_EQ(bySigterm.Stop(), 0);
    // Stopping a simulator that has already ended must report the same exit status again.
    EXPECT_EQ(bySigterm.Stop(), 0);

    UpssimProcess bySigint({"serial"});
    kill(bySigint.Pid(), SIGINT);
    EXPECT_EQ(bySigint.Stop(), 0);
}

// Several cases sit right at a limit. A chunk of 9 is one more than the 8 data bytes of a default
// input report; an input size of 0 is refused though 1 is accepted, and an output size of 1 though
// 0 and 2 are. The pace option belongs to serial mode alone.
TEST(UpssimProcessTest, UsageErrorsEndTheSimulatorBeforeItStarts) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"modem"}, {"hid", "--chunk", "9"}, {"hid", "--input-size", "0"}, {"hid", "--output-size", "1"},
             {"serial", "--delay", "x"}, {"hid", "--port-path", "1-2..3"}, {"hid", "--port-path", "2"},
             {"hid", "--restart-time", "-1"}, {"serial", "--state", "standby"}, {"hid", "--line-pace"}}) {
        EXPECT_THROW(UpssimProcess{args}, std::runtime_error) << ::testing::PrintToString(args);
    }
}

// ------------------------------------------------------------------- HID mode

TEST(UpssimHid, BuildsTheHidrawRootAndRemovesItAtExit) {
    UpssimProcess sim({"hid"});
    const fs::path root = sim.FirstLine();
    const fs::path device = root / "sys/class/hidraw/hidraw0/device";

    const std::string uevent = ReadFileBytes(device / "uevent");
    // The newlines on both sides make the whole line match, not just a part of it. The fields are
    // bus, vendor and product in hexadecimal; bus 3 is USB.
    EXPECT_NE(uevent.find("\nHID_ID=0003:00001209:0000004B\n"), std::string::npos) << uevent;
    // The counts leave out the report ID byte: 8 and 0x23 = 35 data bytes belong to report lengths
    // of 9 and 36. There is no Report ID item, so the reports are unnumbered.
    const std::vector<unsigned char> expected = {
        0x06, 0x00, 0xFF,        // Usage Page (vendor 0xFF00)
        0x09, 0x01,              // Usage
        0xA1, 0x01,              // Collection (Application)
        0x15, 0x00, 0x26, 0xFF, 0x00,  // Logical 0..255
        0x75, 0x08,              // Report Size 8
        0x95, 0x08, 0x09, 0x02, 0x81, 0x02,  // Report Count 8, Usage, Input
        0x95, 0x23, 0x09, 0x03, 0x91, 0x02,  // Report Count 35, Usage, Output
        0xC0,                    // End Collection
    };
    EXPECT_EQ(ReadFileBytes(device / "report_descriptor"), std::string(expected.begin(), expected.end()));

    const std::string node = ReadLink(root / "dev/hidraw0");
    struct stat status {};
    ASSERT_EQ(stat(node.c_str(), &status), 0) << node;
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    // The temporary UniqueFd closes the node at the end of the statement, and O_NOCTTY keeps it
    // from becoming the test's controlling terminal.
    EXPECT_TRUE(isatty(UniqueFd(open(node.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)).Get()));

    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_FALSE(fs::exists(root));
}

TEST(UpssimHid, AnswerTravelsAsConsecutiveInputReportsWithoutReportId) {
    UpssimProcess sim({"hid"});
    ToolEnd tool(sim.FirstLine() + "/dev/hidraw0");

    // Six 8-byte reports: 47 bytes of answer and one byte of fill.
    EXPECT_EQ(tool.Exchange(OutputReports("Q1\r", 36), 48), Q1_REPLY + '\0');
    EXPECT_EQ(tool.Exchange(OutputReports("CF\r", 36), 24), Padded("#230.0 004 048.0 50.0\r", 8));
}

TEST(UpssimHid, CommandSpansReportsAndIsRecordedAsWholeReports) {
    TempDir dir;
    const fs::path record = dir.Path() / "record.bin";
    UpssimProcess sim({"hid", "--record", record.string(), "--reply", "UNKNOWN COMMAND"});
    ToolEnd tool(sim.FirstLine() + "/dev/hidraw0");

    // 32 characters and their fill make the first report, the CR comes in a
    // second one, as the tool sends a long command. Fill between the parts
    // of a command and bytes behind its CR belong to no command.
    const std::string reports = OutputReports(std::string(32, 'A'), 36) + OutputReports("\r", 36) +
                                OutputReports("Q", 36) + OutputReports("1\rjunk", 36) + OutputReports("V\r", 36);
    // The answers fill whole reports separately: 16 bytes stay 16, 47 become 48 and 9 become 16.
    EXPECT_EQ(tool.Exchange(reports, 16 + 48 + 16),
              Padded("UNKNOWN COMMAND\r", 8) + Padded(Q1_REPLY, 8) + Padded("(V 02.10\r", 8));

    // The record keeps report IDs, fill and the junk too: five reports of 36 bytes, 180 in all.
    EXPECT_EQ(ReadFileBytes(record), reports);
}

TEST(UpssimHid, ChunkLimitsTheAnswerBytesOfEachReport) {
    UpssimProcess sim({"hid", "--chunk", "3", "--trailing", "T"});
    ToolEnd tool(sim.FirstLine() + "/dev/hidraw0");

    // Answer and trailing byte are joined before they are cut: "(100\r" and "T" are 6 bytes, sent
    // as two threes, each filled up to 8. The literal is split because "\0" directly followed by
    // "0" would be read as one octal escape, losing the digit.
    EXPECT_EQ(tool.Exchange(OutputReports("Bl ?\r", 36), 16), std::string("(10\0\0\0\0\0" "0\rT\0\0\0\0\0", 16));
    EXPECT_EQ(tool.Stray(), "");
}

// Input reports that begin with a zero byte and never hold a CR, without end.
TEST(UpssimHid, NulStreamKeepsSendingZeroReports) {
    UpssimProcess sim({"hid", "--stream", "--reply-to-all", "--reply", "\\x00"});
    ToolEnd tool(sim.FirstLine() + "/dev/hidraw0");
    // The stream drops the CR and leaves a lone NUL to repeat, here through 1000 reports of 8
    // bytes.
    EXPECT_EQ(tool.Exchange(OutputReports("Q1\r", 36), 8000), std::string(8000, '\0'));
}

TEST(UpssimHid, OutputSizeZeroLeavesTheOutputReportOut) {
    UpssimProcess sim({"hid", "--output-size", "0"});
    const std::string descriptor =
        ReadFileBytes(fs::path(sim.FirstLine()) / "sys/class/hidraw/hidraw0/device/report_descriptor");
    const HidCapabilities caps = HidReportDescriptor::Capabilities(
        std::span(reinterpret_cast<const unsigned char*>(descriptor.data()), descriptor.size()));
    EXPECT_TRUE(caps.wellFormed);
    // Eight data bytes and the report ID; leaving out the output report does not change the input
    // side.
    EXPECT_EQ(caps.inputReportByteLength, 9);
    EXPECT_EQ(caps.outputReportByteLength, 0);
    // Whatever reaches it is no command.
    ToolEnd tool(sim.FirstLine() + "/dev/hidraw0");
    tool.Send(OutputReports("Q1\r", 36));
    EXPECT_EQ(tool.Stray(), "");
    EXPECT_EQ(sim.Stop(), 0);
}

// Input reports of no data bytes: the device takes commands and answers none.
TEST(UpssimHid, InputSizeOneGivesInputReportsWithoutData) {
    TempDir dir;
    const fs::path record = dir.Path() / "record.bin";
    UpssimProcess sim({"hid", "--input-size", "1", "--record", record.string()});
    const std::string descriptor =
        ReadFileBytes(fs::path(sim.FirstLine()) / "sys/class/hidraw/hidraw0/device/report_descriptor");
    const HidCapabilities caps = HidReportDescriptor::Capabilities(
        std::span(reinterpret_cast<const unsigned char*>(descriptor.data()), descriptor.size()));
    EXPECT_TRUE(caps.wellFormed);
    EXPECT_EQ(caps.inputReportByteLength, 1);
    ToolEnd tool(sim.FirstLine() + "/dev/hidraw0");
    tool.Send(OutputReports("Q1\r", 36));
    EXPECT_EQ(tool.Stray(), "");
    EXPECT_EQ(sim.Stop(), 0);
    // The record proves that the command was received, so the silence above comes from input
    // reports having no room for an answer.
    EXPECT_EQ(ReadFileBytes(record), OutputReports("Q1\r", 36));
}

// One set of options and what must follow from it. vid and pid are text because their notation is
// under test: "128" is decimal and appears as 00000080, "0xabcd" as 0000ABCD. Both lengths include
// the report ID byte.
struct HidShape {
    const char* name;
    const char* vid;
    const char* pid;
    std::string uevent;
    int inputLength;
    int outputLength;
};

class UpssimHidShape : public ::testing::TestWithParam<HidShape> {};

TEST_P(UpssimHidShape, DescriptorAndReportsFollowTheOptions) {
    const HidShape& shape = GetParam();
    UpssimProcess sim({"hid", "--vid", shape.vid, "--pid", shape.pid, "--input-size",
                       std::to_string(shape.inputLength), "--output-size", std::to_string(shape.outputLength)});
    const fs::path device = fs::path(sim.FirstLine()) / "sys/class/hidraw/hidraw0/device";

    EXPECT_NE(ReadFileBytes(device / "uevent").find("\nHID_ID=" + shape.uevent + "\n"), std::string::npos);
    const std::string descriptor = ReadFileBytes(device / "report_descriptor");
    const HidCapabilities caps = HidReportDescriptor::Capabilities(
        std::span(reinterpret_cast<const unsigned char*>(descriptor.data()), descriptor.size()));
    EXPECT_TRUE(caps.wellFormed);
    EXPECT_FALSE(caps.numberedReports);
    EXPECT_EQ(caps.inputReportByteLength, shape.inputLength);
    EXPECT_EQ(caps.outputReportByteLength, shape.outputLength);

    ToolEnd tool(sim.FirstLine() + "/dev/hidraw0");
    // One byte of each input report's length is the ID, which does not travel on the terminal.
    // Lengths of 9, 65 and 300 leave 8, 64 and 299 data bytes, so the 47-byte answer is filled up
    // to 48, 64 and 299.
    const std::size_t data = static_cast<std::size_t>(shape.inputLength - 1);
    const std::string expected = Padded(Q1_REPLY, data);
    // With an output length of 2 a report carries a single command byte, so Q1 and its CR arrive
    // as three reports and must be put together.
    EXPECT_EQ(tool.Exchange(OutputReports("Q1\r", static_cast<std::size_t>(shape.outputLength)), expected.size()),
              expected);
}

INSTANTIATE_TEST_SUITE_P(Shapes, UpssimHidShape,
                         ::testing::Values(
                             HidShape{"HexVendorCardProduct", "0x1209", "128", "0003:00001209:00000080", 9, 36},
                             HidShape{"LowerCaseHexLongReports", "1", "0xabcd", "0003:00000001:0000ABCD", 65, 2},
                             HidShape{"WidestProductLongestInput", "0x0463", "0xFFFF", "0003:00000463:0000FFFF", 300,
                                      64}),
                         named_cases::ByName());

TEST(UpssimHid, RootGivenByTheCallerKeepsOnlyTheCallersFiles) {
    TempDir dir;
    // A device the simulator did not create, under another index than the one it is given. It has
    // to survive the clean-up that removes hidraw3.
    const fs::path keep = dir.Write("sys/class/hidraw/hidraw0/device/uevent", "HID_ID=0003:00000001:00000002\n");
    UpssimProcess sim({"hid", "--root", dir.Path().string(), "--index", "3", "--pid", "129"});
    EXPECT_EQ(fs::path(sim.FirstLine()), dir.Path());
    // The product was given in decimal: 129 is 0x81.
    EXPECT_NE(ReadFileBytes(dir.Path() / "sys/class/hidraw/hidraw3/device/uevent").find("HID_ID=0003:00001209:00000081"),
              std::string::npos);
    ToolEnd tool(ReadLink(dir.Path() / "dev/hidraw3"));
    EXPECT_EQ(tool.Exchange(OutputReports("V\r", 36), 16), Padded("(V 02.10\r", 8));

    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_FALSE(fs::exists(dir.Path() / "sys/class/hidraw/hidraw3"));
    EXPECT_FALSE(fs::is_symlink(dir.Path() / "dev/hidraw3"));
    EXPECT_TRUE(fs::exists(keep));
}

}  // namespace
