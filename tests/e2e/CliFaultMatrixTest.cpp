// Faulty devices against every command that talks to one: whatever the
// simulator does (stay silent, babble, flood, send NUL bytes, answer too late,
// vanish, offer no output report, belong to another copy of the tool, or get
// Ctrl-C pressed at it), the run ends within its bound, with the exit code of
// its kind, claims no success, and leaves its files whole: tmp.txt and
// tmp.bin absent or exactly as the preparation writes them, UPSlog.txt ended
// by its finish line, an RS232 port back at its console speed.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "CliWorkshop.h"
#include "NamedCases.h"

namespace {

using named_cases::PrintTo;

using namespace cli_test;
using namespace std::chrono_literals;

enum class Device { HidUps, Card, SerialUps };
enum class Command { Send, Cycle, Update };

// Ctrl-C ends a run at once (bench/ measures how soon); a run that goes on,
// or waits for the device first, takes longer than this.
constexpr std::chrono::milliseconds STOP_BOUND{2000};
// The bounds of the cases below are what each run takes by its design, with
// a little to spare; a run that hangs or waits a time-out once too often
// takes longer than this many times that, a loaded machine does not.
constexpr int LOADED_MACHINE_MARGIN = 2;
// How long a run may take to reach the moment a case waits for.
constexpr std::chrono::seconds MOMENT_DEADLINE{10};
// Whatever the last line, a cycle's test log ends so.
const std::regex FINISH_LINE("\r\rTest Finish Time: \\d+/\\d+/\\d+ \\d+:\\d+:\\d+-{22}\r$");
// A reply longer than the tool ever takes.
const std::string OVERSIZED(5000, 'A');

// When Ctrl-C comes: once stdout holds `line`, or once the simulator has
// received `received` (the run then waits for the answer).
struct Moment {
    std::string line;
    std::string received;
};

struct FaultCase {
    std::string name;
    Device device;
    Command command;
    std::vector<std::string> sim;  // simulator options after its mode
    int exit;
    std::chrono::seconds bound;  // from start to end; a Ctrl-C case is bound from the signal
    std::optional<Moment> ctrlC{};
    bool busy = false;  // another copy of the tool holds the device
    std::string says{};  // part of what standard error gives as the reason
};

std::vector<std::string> CommandArgs(Device device, Command command) {
    switch (command) {
        case Command::Send:
            return {"send", "Q1"};
        case Command::Cycle:
            return {"cycle", "--select", "Q1,FWV", "--seconds", "1"};
        case Command::Update:
            break;
    }
    if (device == Device::Card) {
        return {"update", "usb", CARD_FIXTURE};
    }
    if (device == Device::HidUps) {
        return {"update", "ups", FIXTURE, "--protect-section"};
    }
    return {"update", "ups", FIXTURE};
}

std::vector<std::string> SimArgs(Device device, std::vector<std::string> options, const std::filesystem::path& logs) {
    std::vector<std::string> args{device == Device::SerialUps ? "serial" : "hid", "--record", (logs / "received").string()};
    if (device == Device::SerialUps) {
        args.insert(args.end(), {"--speed-log", (logs / "speeds").string()});
    }
    if (device == Device::Card) {
        args.insert(args.end(), {"--pid", "129"});
    }
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

void Point(CliWorkshop& cli, Device device, const std::string& where) {
    if (device == Device::SerialUps) {
        cli.Serial(where);
    } else if (device == Device::Card) {
        cli.Hid(where, "TR-CARD", 129);
    } else {
        cli.Hid(where);
    }
}

// tmp.txt and tmp.bin as the preparation writes them for the device, or,
// when the run could not open it, as it writes them without a device.
const std::map<std::string, std::string>& WholeFiles(Device device, bool opened) {
    static std::map<std::pair<Device, bool>, std::map<std::string, std::string>> made;
    auto [at, isNew] = made.try_emplace({device, opened});
    if (isNew) {
        CliWorkshop offline;
        TempDir nothing;
        Point(offline, device, (nothing.Path() / "none").string());
        const bool card = device == Device::Card;
        std::vector<std::string> args{"prepare", card ? "usb" : "ups", card ? CARD_FIXTURE : FIXTURE};
        if (opened) {
            args.insert(args.end(), {"--for", device == Device::SerialUps ? "serial" : "hid", "--model",
                                     card ? "TR-CARD" : "TR3000"});
        }
        const RunResult result = offline.Run(args);
        EXPECT_EQ(result.exitCode, opened ? 0 : 3) << result.out << result.err;
        for (const char* name : {"tmp.txt", "tmp.bin"}) {
            at->second[name] = offline.File(name);
        }
    }
    return at->second;
}

// Cases by name in the test's name, not as bytes.

class CliFaultMatrixTest : public ::testing::TestWithParam<FaultCase> {
protected:
    // The other copy of the tool, in the middle of a cycle on the device.
    std::unique_ptr<ChildProcess> HoldDevice(const CliWorkshop& cli) {
        auto holder = std::make_unique<ChildProcess>(
            CLI_PATH, std::vector<std::string>{"cycle", "--select", "Q1", "--seconds", "60"}, cli.options);
        EXPECT_TRUE(holder->WaitForOutput([](const std::string& out) { return Contains(out, Q1_REPLY); },
                                          MOMENT_DEADLINE))
            << holder->Stdout() << holder->Stderr();
        return holder;
    }

    void WaitForMoment(ChildProcess& run, const Moment& moment, const std::filesystem::path& record) {
        if (!moment.line.empty()) {
            ASSERT_TRUE(run.WaitForOutput([&](const std::string& out) { return Contains(out, moment.line); },
                                          MOMENT_DEADLINE))
                << run.Stdout() << run.Stderr();
        } else {
            ASSERT_TRUE(WaitForFile(
                record, [&](const std::string& bytes) { return Contains(bytes, moment.received); }, MOMENT_DEADLINE))
                << run.Stdout() << run.Stderr();
        }
    }

    TempDir logs;
};

TEST_P(CliFaultMatrixTest, EndsInTimeWithItsExitCodeNoSuccessAndWholeFiles) {
    const FaultCase& c = GetParam();
    const std::filesystem::path record = logs.Path() / "received";
    UpssimProcess sim(SimArgs(c.device, c.sim, logs.Path()));
    CliWorkshop cli;
    Point(cli, c.device, sim.FirstLine());
    std::unique_ptr<ChildProcess> holder;
    if (c.busy) {
        holder = HoldDevice(cli);
    }

    auto started = std::chrono::steady_clock::now();
    ChildProcess run(CLI_PATH, CommandArgs(c.device, c.command), cli.options);
    std::chrono::milliseconds bound = LOADED_MACHINE_MARGIN * c.bound;
    if (c.ctrlC) {
        WaitForMoment(run, *c.ctrlC, record);
        if (HasFatalFailure()) {
            return;
        }
        started = std::chrono::steady_clock::now();
        run.Signal(SIGINT);
        bound = STOP_BOUND;
    }
    const int exit = run.Wait(bound + 10s);
    const auto took = std::chrono::steady_clock::now() - started;
    const std::string what = run.Stdout() + run.Stderr();

    EXPECT_EQ(exit, c.exit) << what;
    EXPECT_LE(took, bound) << what;
    EXPECT_FALSE(Contains(run.Stdout(), "successful")) << what;
    EXPECT_FALSE(Contains(run.Stderr(), "Successful")) << what;
    if (c.exit != 0) {
        EXPECT_TRUE(Contains(run.Stderr(), "brevantolemory-cli: " + c.says)) << what;
    }
    for (const auto& [name, whole] : WholeFiles(c.device, !c.busy)) {
        const std::filesystem::path file = cli.dir.Path() / name;
        if (std::filesystem::exists(file)) {
            EXPECT_EQ(c.command, Command::Update) << name;
            EXPECT_EQ(ReadFileBytes(file), whole) << name << " is not whole";
        }
    }
    if (c.command == Command::Cycle && !c.busy) {
        EXPECT_TRUE(std::regex_search(cli.File("UPSlog.txt"), FINISH_LINE)) << cli.File("UPSlog.txt");
    }
    // A port the transfer set to 9600 baud is back at the console's 2400, unless it went away.
    const bool vanished = std::find(c.sim.begin(), c.sim.end(), "--vanish-at") != c.sim.end();
    if (c.device == Device::SerialUps && c.command == Command::Update && !vanished) {
        sim.Stop();
        const std::string speeds = ReadFileBytes(logs.Path() / "speeds");
        if (Contains(speeds, "9600")) {
            EXPECT_TRUE(speeds.ends_with("2400 line\n")) << speeds << run.Stdout();
        }
    }
    if (holder) {
        holder->Signal(SIGINT);
        EXPECT_EQ(holder->Wait(10s), 0) << "the copy that held the device was disturbed: " << holder->Stdout();
    }
}

// Stdout lines that mark a moment in the middle of a transfer.
const Moment UPS_FRAME_TAKEN{"Send the UPS firmware data OK\n", {}};
const Moment CARD_FRAME_TAKEN{"Send a USB row data block(32bytes)\n", {}};

using D = Device;
using C = Command;

// The faults every console exchange meets, for send and cycle over both links.
std::vector<FaultCase> ConsoleCases() {
    std::vector<FaultCase> cases;
    struct Link {
        const char* name;
        Device device;
        std::string late;  // a delay past the reply's time-out, short of the next command's
        std::string received;  // what the device has when the run waits for a reply
    };
    for (const Link& link : {Link{"Hid", D::HidUps, "1000", std::string("\0Q1\r", 4)}, Link{"Serial", D::SerialUps, "3000", "Q1\r"}}) {
        const auto add = [&](const std::string& fault, Command command, std::vector<std::string> sim, int exit,
                             int seconds, std::optional<Moment> ctrlC = std::nullopt, bool busy = false) {
            cases.push_back({link.name + std::string(command == C::Send ? "Send" : "Cycle") + fault, link.device, command, std::move(sim), exit,
                             std::chrono::seconds(seconds), std::move(ctrlC), busy});
        };
        for (Command command : {C::Send, C::Cycle}) {
            const bool send = command == C::Send;
            // A cycle ends its last exchange after its second: a serial reply may take 2 s more.
            const int bound = send ? 4 : 6;
            add("Silent", command, {"--silent"}, 4, bound);
            add("Garbage", command, {"--reply-to-all", "--reply", "\\xff\\xfe\\x01\\x7f(#?"}, 0, bound);
            add("Oversized", command, {"--reply-to-all", "--reply", OVERSIZED}, 4, bound);
            add("StreamWithoutCr", command, {"--stream"}, 4, bound);
            add("NulBytes", command, {"--reply-to-all", "--reply", "(\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00ok"}, 0,
                bound);
            add("NulStream", command, {"--reply-to-all", "--reply", "\\x00", "--stream"}, 4, bound);
            // A cycle's late reply comes after the run: over HID it would come in
            // the next command's wait, and no one can tell it from that reply.
            add("TooSlow", command, {"--delay", send ? link.late : "5000"}, 4, bound);
            // A send's reply never came; a cycle's unit is gone, which fails it.
            add("Vanishing", command, {"--vanish-at-command", "1"}, send ? 4 : 1, bound);
            add("Busy", command, {}, 3, bound, std::nullopt, true);
            // Ctrl-C while the run waits for the reply: send fails, a cycle ends as usual.
            add("CtrlC", command, {"--delay", "5000"}, send ? 1 : 0, bound, Moment{{}, link.received});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Console, CliFaultMatrixTest, ::testing::ValuesIn(ConsoleCases()),
                         named_cases::ByName());

INSTANTIATE_TEST_SUITE_P(
    Transfers, CliFaultMatrixTest,
    ::testing::Values(
        // Silent: the readiness check goes unanswered, said once.
        FaultCase{"HidUpsSilent", D::HidUps, C::Update, {"--silent"}, 4, 5s, {}, false, "no answer in time\n"},
        FaultCase{"CardSilent", D::Card, C::Update, {"--silent"}, 4, 5s, {}, false, "no answer in time\n"},
        FaultCase{"SerialSilent", D::SerialUps, C::Update, {"--silent"}, 4, 6s, {}, false, "no answer to \"ICP\\r\" within 2 s\n"},
        // Garbage: a frame answered with something else.
        FaultCase{"HidUpsGarbage", D::HidUps, C::Update, {"--nak-frame", "2"}, 1, 5s},
        FaultCase{"CardGarbage", D::Card, C::Update, {"--nak-frame", "2"}, 1, 5s},
        FaultCase{"SerialGarbage", D::SerialUps, C::Update, {"--bad-echo", "2"}, 1, 6s},
        // A readiness answer far past any reply, without the mark where the tool looks.
        FaultCase{"HidUpsOversized", D::HidUps, C::Update, {"--ready-reply", OVERSIZED + "FLH"}, 5, 5s},
        FaultCase{"CardOversized", D::Card, C::Update, {"--ready-reply", OVERSIZED + "FLH"}, 5, 5s},
        FaultCase{"SerialOversized", D::SerialUps, C::Update, {"--ready-reply", OVERSIZED + "FLH"}, 5, 6s},
        // NUL bytes before the mark: a report's text ends at its first NUL.
        FaultCase{"HidUpsNulBytes", D::HidUps, C::Update, {"--ready-reply", "\\x00FLH"}, 5, 5s, {}, false,
                  "the device answered \"\\x00FLH\": its \"FLH\" stands behind a NUL byte"},
        FaultCase{"CardNulBytes", D::Card, C::Update, {"--ready-reply", "\\x00FLH"}, 5, 5s, {}, false,
                  "the device answered \"\\x00FLH\": its \"FLH\" stands behind a NUL byte"},
        FaultCase{"SerialNulBytes", D::SerialUps, C::Update, {"--ready-reply", "\\x00FLH"}, 5, 6s},
        // Two of the three bytes, the first a NUL: what came is named whole.
        FaultCase{"SerialShortWithNul", D::SerialUps, C::Update, {"--ready-reply", "\\x00F"}, 4, 6s, {}, false,
                  "only \"\\x00F\" came within 2 s"},
        // A frame left unanswered past its time-out (8 s for an RS232 echo).
        FaultCase{"HidUpsTooSlow", D::HidUps, C::Update, {"--silent-frame", "2"}, 1, 5s},
        FaultCase{"CardTooSlow", D::Card, C::Update, {"--silent-frame", "2"}, 1, 5s},
        FaultCase{"SerialTooSlow", D::SerialUps, C::Update, {"--silent-frame", "2"}, 1, 13s},
        FaultCase{"HidUpsVanishing", D::HidUps, C::Update, {"--vanish-at", "3"}, 1, 5s},
        FaultCase{"CardVanishing", D::Card, C::Update, {"--vanish-at", "3"}, 1, 5s},
        FaultCase{"SerialVanishing", D::SerialUps, C::Update, {"--vanish-at", "3"}, 1, 6s},
        FaultCase{"HidUpsBusy", D::HidUps, C::Update, {}, 3, 5s, std::nullopt, true},
        FaultCase{"CardBusy", D::Card, C::Update, {}, 3, 5s, std::nullopt, true},
        FaultCase{"SerialBusy", D::SerialUps, C::Update, {}, 3, 5s, std::nullopt, true},
        // Ctrl-C between frames, and while the RS232 readiness answer or an echo is awaited.
        FaultCase{"HidUpsCtrlC", D::HidUps, C::Update, {"--delay", "100"}, 1, 5s, UPS_FRAME_TAKEN},
        FaultCase{"CardCtrlC", D::Card, C::Update, {"--delay", "100"}, 1, 5s, CARD_FRAME_TAKEN},
        FaultCase{"SerialCtrlCAtReadiness", D::SerialUps, C::Update, {"--delay", "5000"}, 1, 5s, Moment{{}, "ICP\r"}},
        FaultCase{"SerialCtrlCAtEcho", D::SerialUps, C::Update, {"--silent-frame", "2"}, 1, 5s, UPS_FRAME_TAKEN}),
    named_cases::ByName());

// RS232 lines that are not what they seem: a cable whose TX is tied to its RX
// (every command comes back, nothing answers), a line that takes no byte at
// all or stops taking them in the middle of a transfer, and a UPS whose
// answers fall out of step with the frames (an echo twice, before a refused
// one too). Each says what happened, never "no answer" (exit 4) for a write that
// did not go out, and ends within seconds rather than a second per byte.
const std::string LOOPBACK_SEND = "what came back, \"Q1\\r\", is the command's own echo, not an answer";
const std::string LOOPBACK_READY = "what came back, \"ICP\", is the command's own echo, not an answer";
const std::string NOT_TAKEN = "\"Q1\\r\" could not be written: the line stopped taking bytes";
const std::string SERIAL_OUT_OF_STEP = "the device is out of step: after the echo of frame ";
INSTANTIATE_TEST_SUITE_P(
    SerialLine, CliFaultMatrixTest,
    ::testing::Values(
        FaultCase{"SendLoopback", D::SerialUps, C::Send, {"--loopback"}, 4, 4s, {}, false, LOOPBACK_SEND},
        FaultCase{"CycleLoopback", D::SerialUps, C::Cycle, {"--loopback"}, 4, 6s, {}, false, LOOPBACK_SEND},
        FaultCase{"UpdateLoopback", D::SerialUps, C::Update, {"--loopback"}, 4, 5s, {}, false, LOOPBACK_READY},
        FaultCase{"SendStalled", D::SerialUps, C::Send, {"--stalled"}, 1, 4s, {}, false, NOT_TAKEN},
        FaultCase{"CycleStalled", D::SerialUps, C::Cycle, {"--stalled"}, 1, 6s, {}, false, NOT_TAKEN},
        FaultCase{"UpdateStalled", D::SerialUps, C::Update, {"--stalled"}, 1, 5s, {}, false,
                  "\"ICP\\r\" could not be written: the line stopped taking bytes"},
        FaultCase{"UpdateStallingMidway", D::SerialUps, C::Update, {"--stall-after", "1"}, 1, 5s, {}, false,
                  "frame 2 at 0xF9E0 could not be written: the line stopped taking bytes"},
        FaultCase{"UpdateEchoTwice", D::SerialUps, C::Update, {"--double-echo", "1"}, 1, 5s, {}, false, SERIAL_OUT_OF_STEP + "1"},
        FaultCase{"UpdateLastEchoTwice", D::SerialUps, C::Update, {"--double-echo", "3"}, 1, 5s, {}, false,
                  SERIAL_OUT_OF_STEP + "3"},
        FaultCase{"UpdateEchoTwiceThenWrong", D::SerialUps, C::Update, {"--double-echo", "2", "--bad-echo", "3"}, 1, 5s,
                  {}, false, SERIAL_OUT_OF_STEP + "2"}),
    named_cases::ByName());

// A descriptor without an Output item: nothing can be written to the device,
// and what was not sent went not unanswered.
const std::string NO_REPORT = "the device has no output report, so nothing can be sent to it\n";
INSTANTIATE_TEST_SUITE_P(
    NoOutputReport, CliFaultMatrixTest,
    ::testing::Values(FaultCase{"HidSend", D::HidUps, C::Send, {"--output-size", "0"}, 1, 4s, {}, false, NO_REPORT},
                      FaultCase{"HidCycle", D::HidUps, C::Cycle, {"--output-size", "0"}, 1, 5s, {}, false, NO_REPORT},
                      FaultCase{"HidUpsUpdate", D::HidUps, C::Update, {"--output-size", "0"}, 1, 5s, {}, false,
                                "its output reports carry 0 data bytes"},
                      FaultCase{"CardUpdate", D::Card, C::Update, {"--output-size", "0"}, 1, 5s, {}, false,
                                "its output reports carry 0 data bytes"}),
    named_cases::ByName());

// An Input item of no data bytes: the device can answer nothing, and says
// nothing of a device that is not open.
const std::string NO_INPUT_DATA = "the device's input report carries no data bytes, so no reply can come\n";
const std::string NO_ANSWER_CARRIED = "its input reports carry no data bytes";
INSTANTIATE_TEST_SUITE_P(
    InputReportWithoutData, CliFaultMatrixTest,
    ::testing::Values(FaultCase{"HidSend", D::HidUps, C::Send, {"--input-size", "1"}, 1, 4s, {}, false, NO_INPUT_DATA},
                      FaultCase{"HidCycle", D::HidUps, C::Cycle, {"--input-size", "1"}, 4, 5s, {}, false, NO_INPUT_DATA},
                      FaultCase{"HidUpsUpdate", D::HidUps, C::Update, {"--input-size", "1"}, 1, 5s, {}, false,
                                NO_ANSWER_CARRIED},
                      FaultCase{"CardUpdate", D::Card, C::Update, {"--input-size", "1"}, 1, 5s, {}, false,
                                NO_ANSWER_CARRIED}),
    named_cases::ByName());

// The ready answer split over input reports of two data bytes ("FL", "H"):
// the mark counts only within one report, and the reason says so.
const std::string SPLIT_MARK = "the device answered \"FLH\" in 2 input reports (\"FL\", \"H\"): \"FLH\" counts only within one report";
INSTANTIATE_TEST_SUITE_P(
    SplitReadyAnswer, CliFaultMatrixTest,
    ::testing::Values(FaultCase{"HidUps", D::HidUps, C::Update, {"--chunk", "2"}, 5, 5s, {}, false, SPLIT_MARK},
                      FaultCase{"Card", D::Card, C::Update, {"--chunk", "2"}, 5, 5s, {}, false, SPLIT_MARK}),
    named_cases::ByName());

// A device that acknowledges frame K twice: every answer after it belongs to
// the frame before, so a refusal of the frame after K, or of the last frame,
// is found and the transfer fails as out of step, never as a success. The
// UPS gets FIXTURE_FRAMES frames (the last at 0xFA78), the card 56 (the last
// at 0xE108).
const std::string OUT_OF_STEP = " was not sent: the device is out of step: before it, the device sent \"\\r\"";
INSTANTIATE_TEST_SUITE_P(
    OutOfStep, CliFaultMatrixTest,
    ::testing::Values(
        FaultCase{"HidUpsLastFrameRefused", D::HidUps, C::Update, {"--double-ack", "19", "--nak-frame", "20"}, 1, 5s, {},
                  false, "frame 20 at 0xFA78" + OUT_OF_STEP},
        FaultCase{"HidUpsFrameRefusedMidImage", D::HidUps, C::Update, {"--double-ack", "5", "--nak-frame", "6"}, 1, 5s,
                  {}, false, "frame 6 at 0xFA08" + OUT_OF_STEP},
        FaultCase{"HidUpsLastFrameAnsweredTwice", D::HidUps, C::Update, {"--double-ack", "20"}, 1, 5s, {}, false,
                  "the device is out of step: after the last frame (frame 20 at 0xFA78) it sent \"\\r\""},
        FaultCase{"CardLastFrameRefused", D::Card, C::Update, {"--double-ack", "55", "--nak-frame", "56"}, 1, 5s, {},
                  false, "frame 56 at 0xE108" + OUT_OF_STEP},
        FaultCase{"CardFrameRefusedMidImage", D::Card, C::Update, {"--double-ack", "3", "--nak-frame", "4"}, 1, 5s, {},
                  false, "frame 4 at 0xE018" + OUT_OF_STEP},
        FaultCase{"CardLastFrameAnsweredTwice", D::Card, C::Update, {"--double-ack", "56"}, 1, 5s, {}, false,
                  "the device is out of step: after the last frame (frame 56 at 0xE108) it sent \"\\r\""}),
    named_cases::ByName());

}  // namespace
