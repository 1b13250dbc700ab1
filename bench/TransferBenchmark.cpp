// A firmware update of a whole 64 KiB image over HID (the UPS and the card)
// and over RS232, run by the command line against the simulator, which waits
// a fixed time before each answer. The device's own time is that wait times
// the answers it gives (one per data frame, one to the readiness check).
//
// In each round a minimal client (MinimalClient.h, the program
// bench_minimal_client) also sends the very frames the tool sent to a
// simulator started the same way, and the two take turns going first. Both
// are timed the same way, from spawning the process to reaping it. The
// simulator's timer overshoots its delay, and the pseudo-terminal costs its
// share; both are in the client's time as in the tool's, so the difference
// is the tool's own.
//
// The OneRowSteps benchmarks split what a one-row update costs the tool
// outside its frames: starting the process, preparing the image, the
// readiness exchange, the frames, the wait before the end frame, and the rest
// (opening, closing, the card's pause, the serial line's rates).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CliPath.h"
#include "S19Image.h"
#include "TimedRun.h"
#include "support/TempDir.h"
#include "support/UpssimProcess.h"

namespace {

constexpr const char* S19_NAME = "fw64k.s19";
constexpr const char* FRAME_LOG = "frames.bin";
constexpr const char* CLIENT_FRAME_LOG = "client-frames.bin";
constexpr const char* RECORDING = "recording.jsonl";
constexpr int READINESS_ANSWERS = 1;
constexpr std::size_t HID_OUTPUT_REPORT = 36;  // the simulator's default
constexpr const char* HID_NODE = "/dev/hidraw0";

// Frames as the simulator logs them: HID frames of 16 bytes, whose fourth
// byte is 8 for data and 3 for the end frame; RS232 data frames of 132 bytes
// and one end frame of 7.
constexpr std::size_t HID_FRAME_BYTES = 16;
constexpr unsigned char HID_DATA_LENGTH = 8;
constexpr std::size_t SERIAL_FRAME_BYTES = 132;
constexpr std::size_t SERIAL_END_BYTES = 7;

// What differs between the three transfers.
struct Link {
    bool serial;
    std::vector<std::string> simulator;  // upssim's mode and options, without the delay
    const char* panel;                   // the update's first argument: "ups" or "usb"
    int productId;                       // HID
    const char* model;
    const char* readiness;               // HID: the question, without its CR
    int firstRecordPauseMs;              // the card's pause before its first record
};

const Link HID_UPS{false, {"hid"}, "ups", 75, "TR48K", "DFU", 0};
const Link CARD{false, {"hid", "--pid", "129"}, "usb", 129, "TR-CARD", "UDFU", 50};
const Link SERIAL_UPS{true, {"serial"}, "ups", 0, "TR48K", "", 0};

std::size_t HidDataFrames(const std::string& log) {
    std::size_t frames = 0;
    for (std::size_t at = 0; at + HID_FRAME_BYTES <= log.size(); at += HID_FRAME_BYTES) {
        frames += static_cast<unsigned char>(log[at + 3]) == HID_DATA_LENGTH ? 1 : 0;
    }
    return frames;
}

std::size_t SerialDataFrames(const std::string& log) {
    return log.size() < SERIAL_END_BYTES ? 0 : (log.size() - SERIAL_END_BYTES) / SERIAL_FRAME_BYTES;
}

std::string DeviceList(const Link& link, const std::string& simulatorLine) {
    const std::string head = "[DEVICELIST]\nDEVICECOUNT=1\n[DEVICE0]\nMODEL=" + std::string(link.model) + "\n";
    if (link.serial) {
        return head + "VID=0\nPID=0\nINTERFACE=COM1\n[COMPORTS]\nCOM1=" + simulatorLine + "\n";
    }
    return head + "VID=0x1209\nPID=" + std::to_string(link.productId) + "\nINTERFACE=HID\n";
}

// The full image cut to the 128 bytes from `address`: the S0 line, eight
// S1 lines and the S9 line. Its update is almost nothing but what every
// update costs once: starting, preparing, opening, the readiness check, the
// end. (The RS232 order of rows needs the row at 0xFA00, which the HID
// transfer of this model leaves out.)
std::string OneRowS19(int address) {
    constexpr std::size_t LINE_END = 2;
    constexpr int ROW_BYTES = 128;
    const std::string full = FullImageS19();
    std::size_t at = full.find("\r\n") + LINE_END;
    std::string file = full.substr(0, at);
    while (at < full.size()) {
        const std::size_t next = full.find("\r\n", at) + LINE_END;
        const std::string line = full.substr(at, next - at);
        const int lineAddress = line.starts_with("S1") ? std::stoi(line.substr(4, 4), nullptr, 16) : -1;
        if (line.starts_with("S9") || (lineAddress >= address && lineAddress < address + ROW_BYTES)) {
            file += line;
        }
        at = next;
    }
    return file;
}

std::vector<std::string> SimulatorArgs(const Link& link, int delayMs, const std::filesystem::path& frameLog) {
    std::vector<std::string> simulator = link.simulator;
    simulator.insert(simulator.end(), {"--delay", std::to_string(delayMs), "--frame-log", frameLog.string()});
    return simulator;
}

std::vector<std::string> HidRoot(const Link& link, const UpssimProcess& sim) {
    return link.serial ? std::vector<std::string>{} : std::vector<std::string>{"BREVANTOLEMORY_HIDRAW_ROOT=" + sim.FirstLine()};
}

// One update by the tool, from spawning to reaping; nothing when it failed.
// `before` goes in front of the command (--record FILE).
std::optional<std::chrono::nanoseconds> ToolUpdate(const Link& link, int delayMs, const TempDir& dir,
                                                   const std::vector<std::string>& before = {}) {
    std::filesystem::remove(dir.Path() / FRAME_LOG);
    UpssimProcess sim(SimulatorArgs(link, delayMs, dir.Path() / FRAME_LOG));
    dir.Write("UPSDeviceList.ini", DeviceList(link, sim.FirstLine()));
    std::vector<std::string> command{CliPath()};
    command.insert(command.end(), before.begin(), before.end());
    command.insert(command.end(), {"update", link.panel, S19_NAME});
    const TimedRun run = TimedRun::Of(command, dir.Path(), HidRoot(link, sim));
    sim.Stop();
    return run.exitCode == 0 ? std::optional(run.wall) : std::nullopt;
}

// The same frames from the minimal client, from spawning to reaping; nothing
// when they were not the same.
std::optional<std::chrono::nanoseconds> ClientUpdate(const Link& link, int delayMs, const TempDir& dir) {
    const std::filesystem::path clientLog = dir.Path() / CLIENT_FRAME_LOG;
    std::filesystem::remove(clientLog);
    UpssimProcess sim(SimulatorArgs(link, delayMs, clientLog));
    const std::string toolLog = (dir.Path() / FRAME_LOG).string();
    const std::vector<std::string> command =
        link.serial ? std::vector<std::string>{MINIMAL_CLIENT, "serial", sim.FirstLine(), toolLog}
                    : std::vector<std::string>{MINIMAL_CLIENT,
                                               "hid",
                                               sim.FirstLine() + HID_NODE,
                                               toolLog,
                                               std::to_string(HID_OUTPUT_REPORT),
                                               link.readiness,
                                               std::to_string(link.firstRecordPauseMs)};
    const TimedRun run = TimedRun::Of(command, dir.Path());
    sim.Stop();
    const bool same = run.exitCode == 0 && ReadFileBytes(clientLog) == ReadFileBytes(toolLog);
    return same ? std::optional(run.wall) : std::nullopt;
}

double Seconds(std::chrono::nanoseconds duration) { return std::chrono::duration<double>(duration).count(); }

// The tool and the client in turns, the tool first in every other round;
// each round gives one sample of each and of their ratio.
void RunTransfer(benchmark::State& state, const Link& link, const std::string& s19) {
    const int delayMs = static_cast<int>(state.range(0));
    const TempDir dir;
    dir.Write(S19_NAME, s19);
    std::vector<double> toolSeconds, clientSeconds, ratios, addedPerFrame, deviceSeconds, frameCounts;
    bool toolFirst = true;
    for (auto _ : state) {
        std::optional<std::chrono::nanoseconds> tool, client;
        if (toolFirst) {
            tool = ToolUpdate(link, delayMs, dir);
            client = tool ? ClientUpdate(link, delayMs, dir) : std::nullopt;
        } else {
            // The client replays the frames of the tool's last round.
            client = ClientUpdate(link, delayMs, dir);
            tool = client ? ToolUpdate(link, delayMs, dir) : std::nullopt;
        }
        toolFirst = !toolFirst;
        const std::string log = ReadFileBytes(dir.Path() / FRAME_LOG);
        const std::size_t frames = link.serial ? SerialDataFrames(log) : HidDataFrames(log);
        if (!tool || !client || frames == 0) {
            state.SkipWithError("the update failed, or the client's frames were not the tool's");
            break;
        }
        state.SetIterationTime(Seconds(*tool));
        toolSeconds.push_back(Seconds(*tool));
        clientSeconds.push_back(Seconds(*client));
        ratios.push_back(Seconds(*tool) / Seconds(*client));
        addedPerFrame.push_back(1e3 * (Seconds(*tool) - Seconds(*client)) / static_cast<double>(frames));
        deviceSeconds.push_back(1e-3 * delayMs * static_cast<double>(frames + READINESS_ANSWERS));
        frameCounts.push_back(static_cast<double>(frames));
    }
    if (toolSeconds.empty()) {
        return;
    }
    const double tool = Median(toolSeconds), client = Median(clientSeconds), device = Median(deviceSeconds);
    const double frames = Median(frameCounts);
    state.counters["tool_s"] = tool;
    state.counters["client_s"] = client;
    state.counters["device_s"] = device;
    state.counters["frames"] = frames;
    state.counters["ratio"] = tool / device;
    // The median of the rounds' own ratios: each round's two runs saw the same load.
    state.counters["client_ratio"] = Median(ratios);
    state.counters["client_ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    // What the tool adds per frame to what the least client needs, fixed costs spread over the frames.
    state.counters["tool_ms_per_frame"] = Median(addedPerFrame);
    // What the simulator's timer and the pseudo-terminal add per frame to the delay.
    state.counters["client_added_ms_per_frame"] = 1e3 * (client - device) / frames;
}

// 1 ms per answer: a HID device answers once per interrupt interval at best.
void BM_HidTransfer(benchmark::State& state) { RunTransfer(state, HID_UPS, FullImageS19()); }
BENCHMARK(BM_HidTransfer)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kSecond);

void BM_CardTransfer(benchmark::State& state) { RunTransfer(state, CARD, FullImageS19()); }
BENCHMARK(BM_CardTransfer)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kSecond);

// 10 ms per answer: the UPS writes each 128-byte page to flash before it echoes it.
void BM_SerialTransfer(benchmark::State& state) { RunTransfer(state, SERIAL_UPS, FullImageS19()); }
BENCHMARK(BM_SerialTransfer)->Arg(10)->Iterations(5)->UseManualTime()->Unit(benchmark::kSecond);

// The same with one row: what the tool spends once per update, not per frame.
void BM_HidTransferOneRow(benchmark::State& state) { RunTransfer(state, HID_UPS, OneRowS19(0x0000)); }
BENCHMARK(BM_HidTransferOneRow)->Arg(1)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CardTransferOneRow(benchmark::State& state) { RunTransfer(state, CARD, OneRowS19(0x8000)); }
BENCHMARK(BM_CardTransferOneRow)->Arg(1)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SerialTransferOneRow(benchmark::State& state) { RunTransfer(state, SERIAL_UPS, OneRowS19(0xFA00)); }
BENCHMARK(BM_SerialTransferOneRow)->Arg(10)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Where a one-row update's time goes

// One transfer of a --record file: its time in seconds, its direction ("out",
// "in" or "set") and its bytes in hexadecimal.
struct Transfer {
    double t = 0;
    std::string dir;
    std::string hex;
};

std::string Field(std::string_view line, std::string_view key) {
    const std::string quoted = "\"" + std::string(key) + "\": ";
    const std::size_t at = line.find(quoted);
    if (at == std::string_view::npos) {
        return {};
    }
    std::size_t from = at + quoted.size();
    const bool text = from < line.size() && line[from] == '"';
    from += text ? 1 : 0;
    const std::size_t end = line.find_first_of(text ? "\"" : ",}", from);
    return std::string(line.substr(from, end - from));
}

std::vector<Transfer> ReadRecording(const std::string& text) {
    std::vector<Transfer> transfers;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string_view line = std::string_view(text).substr(at, end - at);
        transfers.push_back({std::stod("0" + Field(line, "t")), Field(line, "dir"), Field(line, "bytes")});
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return transfers;
}

// The frame an "out" transfer holds: its bytes after a HID report's ID byte.
std::string_view FrameHex(const Link& link, const Transfer& transfer) {
    return link.serial ? std::string_view(transfer.hex) : std::string_view(transfer.hex).substr(2);
}

bool IsDataFrame(const Link& link, const Transfer& transfer) {
    const std::string_view frame = FrameHex(link, transfer);
    return transfer.dir == "out" && (link.serial ? frame.starts_with("84") && frame.size() == 2 * SERIAL_FRAME_BYTES
                                                 : frame.starts_with("10") && frame.substr(6, 2) == "08");
}

bool IsEndFrame(const Link& link, const Transfer& transfer) {
    const std::string_view frame = FrameHex(link, transfer);
    return transfer.dir == "out" && frame.size() >= 14 && frame.substr(6, 8) == "03454f46";
}

// Milliseconds between the steps of one recorded update: the readiness
// question to its answer, the first data frame to the last answer, that
// answer to the end frame. Nothing when the recording lacks a step.
struct RecordedSteps {
    double readiness = 0;
    double frames = 0;
    double endWait = 0;
};

std::optional<RecordedSteps> StepsOf(const Link& link, const std::vector<Transfer>& transfers) {
    const auto question = std::find_if(transfers.begin(), transfers.end(), [](const Transfer& t) { return t.dir == "out"; });
    const auto answer = std::find_if(question, transfers.end(), [](const Transfer& t) { return t.dir == "in"; });
    const auto first = std::find_if(answer, transfers.end(), [&](const Transfer& t) { return IsDataFrame(link, t); });
    const auto end = std::find_if(first, transfers.end(), [&](const Transfer& t) { return IsEndFrame(link, t); });
    if (end == transfers.end()) {
        return std::nullopt;
    }
    auto lastAnswer = end;
    while (lastAnswer != first && lastAnswer->dir != "in") {
        --lastAnswer;
    }
    constexpr double MS = 1e3;
    return RecordedSteps{MS * (answer->t - question->t), MS * (lastAnswer->t - first->t),
                         MS * (end->t - lastAnswer->t)};
}

// The start and the preparation are timed as a run of `prepare --for` of
// their own (the process from spawning to reaping, its device search
// included); the exchanges from the recording of an update.
void RunOneRowSteps(benchmark::State& state, const Link& link, int address) {
    const int delayMs = static_cast<int>(state.range(0));
    const TempDir dir;
    dir.Write(S19_NAME, OneRowS19(address));
    const std::vector<std::string> prepare{CliPath(), "prepare", link.panel, S19_NAME, "--for",
                                           link.serial ? "serial" : "hid", "--model", link.model};
    std::vector<double> preparation, readiness, frames, endWait, rest, total;
    for (auto _ : state) {
        const TimedRun prepared = TimedRun::Of(prepare, dir.Path());
        const std::optional<std::chrono::nanoseconds> update =
            ToolUpdate(link, delayMs, dir, {"--record", (dir.Path() / RECORDING).string()});
        const std::optional<RecordedSteps> steps =
            update ? StepsOf(link, ReadRecording(ReadFileBytes(dir.Path() / RECORDING))) : std::nullopt;
        if (prepared.exitCode != 0 || !steps) {
            state.SkipWithError("a run failed, or its recording lacks a step");
            break;
        }
        state.SetIterationTime(Seconds(*update));
        preparation.push_back(Milliseconds(prepared.wall));
        readiness.push_back(steps->readiness);
        frames.push_back(steps->frames);
        endWait.push_back(steps->endWait);
        total.push_back(Milliseconds(*update));
        rest.push_back(total.back() - preparation.back() - steps->readiness - steps->frames - steps->endWait);
    }
    state.counters["start_and_prepare_ms"] = Median(preparation);
    state.counters["readiness_ms"] = Median(readiness);
    state.counters["frames_ms"] = Median(frames);
    state.counters["end_wait_ms"] = Median(endWait);
    state.counters["rest_ms"] = Median(rest);
    state.counters["total_ms"] = Median(total);
}

void BM_HidOneRowSteps(benchmark::State& state) { RunOneRowSteps(state, HID_UPS, 0x0000); }
BENCHMARK(BM_HidOneRowSteps)->Arg(1)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CardOneRowSteps(benchmark::State& state) { RunOneRowSteps(state, CARD, 0x8000); }
BENCHMARK(BM_CardOneRowSteps)->Arg(1)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SerialOneRowSteps(benchmark::State& state) { RunOneRowSteps(state, SERIAL_UPS, 0xFA00); }
BENCHMARK(BM_SerialOneRowSteps)->Arg(10)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
