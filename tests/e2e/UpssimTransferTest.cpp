// The simulator's side of the firmware transfers: readiness checks, frames
// acknowledged or echoed, the faults its options ask for, and what it records.

#include <gtest/gtest.h>
#include <termios.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/UpssimToolEnd.h"
#include "support/TempDir.h"
#include "support/UpssimProcess.h"

namespace fs = std::filesystem;
using namespace upssim_test;

namespace {

const std::string ACK_REPORT = Padded("\r");
const std::string NAK_REPORT = Padded("NAK\r");
const std::string Q1_REPLY = "(230.0 230.0 230.0 021 50.0 2.27 25.0 00001001\r";

// A 16-byte HID data frame: 0x10, address high and low, 0x08, data, zero fill.
std::string HidFrame(unsigned address, const std::string& data) {
    std::string frame{'\x10', static_cast<char>(address >> 8), static_cast<char>(address & 0xFF), '\x08'};
    frame += data;
    frame.resize(16, '\0');
    return frame;
}

// The HID end frame; the UPS's begins with 0x10, the card's with 0x07.
std::string HidEndFrame(char first) {
    std::string frame = std::string(1, first) + std::string("\0\0\x03" "EOF", 6);
    frame.resize(16, '\0');
    return frame;
}

// 132 bytes: 0x84, address high and low, 0x80, 128 data bytes.
std::string SerialFrame(unsigned address, char first) {
    std::string frame{'\x84', static_cast<char>(address >> 8), static_cast<char>(address & 0xFF), '\x80'};
    for (int i = 0; i < 128; ++i) {
        frame += static_cast<char>(first + i);
    }
    return frame;
}

const std::string SERIAL_END_FRAME("\x07\0\0\x03" "EOF", 7);

// The HID tool's way in: the node of the fake root.
ToolEnd OpenHid(const UpssimProcess& sim) {
    return ToolEnd(sim.FirstLine() + "/dev/hidraw0");
}

// ------------------------------------------------------------------- HID

TEST(UpssimHidTransfer, FramesAreAcknowledgedUntilTheEndFrameAndRecorded) {
    TempDir dir;
    const fs::path frameLog = dir.Path() / "frames.bin";
    UpssimProcess sim({"hid", "--frame-log", frameLog.string()});
    ToolEnd tool = OpenHid(sim);

    EXPECT_EQ(tool.Exchange(OutputReports("DFU\r"), 8), Padded("FLH"));
    // CRs among the data do not make a frame a command.
    const std::string first = HidFrame(0x12F8, "\r\r\r\r\r\r\r\r");
    const std::string second = HidFrame(0x1300, "abcdefgh");
    EXPECT_EQ(tool.Exchange(OutputReports(first), 8), ACK_REPORT);
    EXPECT_EQ(tool.Exchange(OutputReports(second), 8), ACK_REPORT);
    const std::string end = HidEndFrame('\x10');
    tool.Send(OutputReports(end));
    EXPECT_EQ(tool.Stray(), "");
    // The console is back.
    EXPECT_EQ(tool.Exchange(OutputReports("Q1\r"), 48), Padded(Q1_REPLY));

    EXPECT_EQ(ReadFileBytes(frameLog), first + second + end);
}

struct ReadinessCase {
    std::vector<std::string> args;
    std::string command;
    std::string reports;  // what the check gets, report after report
    bool transfers;
};

TEST(UpssimHidTransfer, ReadinessRepliesFollowTheOptions) {
    const std::vector<ReadinessCase> cases = {
        {{}, "UDFU\r", Padded("FLH"), true},
        {{"--ready-on", "2"}, "DFU\r", NAK_REPORT + Padded("FLH"), true},
        {{"--ready-on", "3", "--ready-reply", "xxFLH\\r"}, "DFU\r", NAK_REPORT + NAK_REPORT + Padded("xxFLH\r"), true},
        {{"--ready-reply", "NO\\r"}, "DFU\r", Padded("NO\r"), false},
        {{"--not-ready"}, "UDFU\r", NAK_REPORT, false},
    };
    for (const ReadinessCase& c : cases) {
        std::vector<std::string> args{"hid"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        UpssimProcess sim(args);
        ToolEnd tool = OpenHid(sim);

        EXPECT_EQ(tool.Exchange(OutputReports(c.command), c.reports.size()), c.reports) << c.args.size();
        // Without a transfer a frame is only bytes of an unfinished command.
        tool.Send(OutputReports(HidFrame(0x2000, "12345678")));
        EXPECT_EQ(tool.Stray(), c.transfers ? "\r" : "") << c.reports;
    }
}

struct FaultCase {
    std::vector<std::string> args;
    int frames;
    std::string answers;  // to all frames, in order
};

TEST(UpssimHidTransfer, FaultsAtFrameK) {
    const std::vector<FaultCase> cases = {
        {{"--nak-frame", "2"}, 3, ACK_REPORT + NAK_REPORT + ACK_REPORT},
        {{"--silent-frame", "2"}, 3, ACK_REPORT + ACK_REPORT},
        {{"--double-ack", "2"}, 3, ACK_REPORT + ACK_REPORT + ACK_REPORT + ACK_REPORT},
        {{"--jb1", "--pid", "129"}, 6, ACK_REPORT + ACK_REPORT},
    };
    for (const FaultCase& c : cases) {
        std::vector<std::string> args{"hid"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        UpssimProcess sim(args);
        ToolEnd tool = OpenHid(sim);

        // Twice: a new check starts the count again.
        for (int transfer = 0; transfer < 2; ++transfer) {
            ASSERT_EQ(tool.Exchange(OutputReports("UDFU\r"), 8), Padded("FLH"));
            std::string frames;
            for (int k = 0; k < c.frames; ++k) {
                frames += OutputReports(HidFrame(0xDC80 + 8 * static_cast<unsigned>(k), "01234567"));
            }
            EXPECT_EQ(tool.Exchange(frames, c.answers.size()), c.answers) << c.args.front();
            EXPECT_EQ(tool.Stray(), "") << c.args.front();
            tool.Send(OutputReports(HidEndFrame('\x07')));
        }
    }
}

TEST(UpssimHidTransfer, VanishingAtFrameKTakesTheDeviceAway) {
    UpssimProcess sim({"hid", "--vanish-at", "2"});
    const fs::path root = sim.FirstLine();
    ToolEnd tool = OpenHid(sim);

    ASSERT_EQ(tool.Exchange(OutputReports("DFU\r"), 8), Padded("FLH"));
    EXPECT_EQ(tool.Exchange(OutputReports(HidFrame(0x1000, "aaaaaaaa")), 8), ACK_REPORT);
    tool.Send(OutputReports(HidFrame(0x1008, "bbbbbbbb")));
    EXPECT_TRUE(tool.HangsUp());
    EXPECT_FALSE(fs::exists(root / "sys/class/hidraw/hidraw0"));
    EXPECT_FALSE(fs::is_symlink(root / "dev/hidraw0"));
    EXPECT_EQ(sim.Stop(), 0);
}

// ----------------------------------------------------------------- RS232

// As the tool does it: "ICP\r" at 2400 baud, then at once close and reopen at
// 9600; frames, the end frame, and back to 2400.
TEST(UpssimSerialTransfer, IcpTransferAndTheSpeedsOfTheLine) {
    TempDir dir;
    const fs::path speedLog = dir.Path() / "speeds.txt";
    const fs::path frameLog = dir.Path() / "frames.bin";
    UpssimProcess sim({"serial", "--speed-log", speedLog.string(), "--frame-log", frameLog.string()});

    ToolEnd(sim.FirstLine(), B2400).Send("ICP\r");
    const std::string first = SerialFrame(0x8000, '\0');  // zero and CR bytes among the data
    const std::string second = SerialFrame(0x8080, 'A');
    {
        ToolEnd transfer(sim.FirstLine(), B9600);
        EXPECT_EQ(transfer.Receive(3), "FLH");
        EXPECT_EQ(transfer.Exchange(first, 128), first.substr(4));
        EXPECT_EQ(transfer.Exchange(second, 128), second.substr(4));
        transfer.Send(SERIAL_END_FRAME);
        EXPECT_EQ(transfer.Stray(), "");
    }
    ToolEnd(sim.FirstLine(), B2400);
    EXPECT_EQ(sim.Stop(), 0);

    EXPECT_EQ(ReadFileBytes(speedLog),
              "2400 command ICP\n"
              "9600 line\n"
              "9600 frame 1\n"
              "9600 frame 2\n"
              "9600 end\n"
              "2400 line\n");
    EXPECT_EQ(ReadFileBytes(frameLog), first + second + SERIAL_END_FRAME);
}

TEST(UpssimSerialTransfer, IcpIsAnsweredOnlyOnceTheLineRunsAt9600) {
    UpssimProcess sim({"serial", "--ready-reply", "FLX"});
    ToolEnd tool(sim.FirstLine(), B2400);

    tool.Send("ICP\r");
    EXPECT_EQ(tool.Stray(), "");
    tool.SetSpeed(B4800);
    EXPECT_EQ(tool.Stray(), "");
    tool.SetSpeed(B9600);
    EXPECT_EQ(tool.Receive(3), "FLX");
    // Not ready: no transfer, a 0x84 byte is just part of a command.
    EXPECT_EQ(tool.Exchange("\x84Q1\r", 4), "NAK\r");
}

TEST(UpssimSerialTransfer, BadEchoAtFrameKThenTheConsoleAtItsOwnSpeed) {
    UpssimProcess sim({"serial", "--bad-echo", "2"});
    ToolEnd(sim.FirstLine(), B2400).Send("ICP\r");
    {
        ToolEnd transfer(sim.FirstLine(), B9600);
        ASSERT_EQ(transfer.Receive(3), "FLH");
        const std::string first = SerialFrame(0x8000, '\x10');
        const std::string second = SerialFrame(0x8080, '\0');
        EXPECT_EQ(transfer.Exchange(first, 128), first.substr(4));
        std::string wrong = second.substr(4);
        wrong[0] = '\xFF';
        EXPECT_EQ(transfer.Exchange(second, 128), wrong);
    }
    // The tool gave up and reopened the port at 2400 baud.
    ToolEnd console(sim.FirstLine(), B2400);
    EXPECT_EQ(console.Exchange("Q1\r", Q1_REPLY.size()), Q1_REPLY);
}

TEST(UpssimSerialTransfer, VanishingAtFrameKHangsUpTheLine) {
    UpssimProcess sim({"serial", "--vanish-at", "1"});
    ToolEnd(sim.FirstLine(), B2400).Send("ICP\r");
    ToolEnd transfer(sim.FirstLine(), B9600);
    ASSERT_EQ(transfer.Receive(3), "FLH");
    transfer.Send(SerialFrame(0x8000, 'a'));
    EXPECT_TRUE(transfer.HangsUp());
    EXPECT_EQ(sim.Stop(), 0);
}

}  // namespace
