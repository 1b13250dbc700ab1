// A firmware update of a whole 64 KiB image over HID and over RS232, run by
// the command line against the simulator, which waits a fixed time before
// each answer. The device's own time is that wait times the answers it gives
// (one per data frame, one to the readiness check); the ratio says how much
// longer the whole update takes than the device alone would.
//
// In each round a minimal client (MinimalClient.h) also sends the very frames
// the tool sent to a simulator started the same way, and the two take turns
// going first. The simulator's timer overshoots its delay, and the
// pseudo-terminal costs its share; both are in the client's time as in the
// tool's, so the difference per frame is the tool's own.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CliPath.h"
#include "MinimalClient.h"
#include "S19Image.h"
#include "TimedRun.h"
#include "support/TempDir.h"
#include "support/UpssimProcess.h"

namespace {

constexpr const char* S19_NAME = "fw64k.s19";
constexpr const char* FRAME_LOG = "frames.bin";
constexpr const char* MODEL = "TR48K";
constexpr const char* CLIENT_FRAME_LOG = "client-frames.bin";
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

struct Link {
    bool serial;
    std::vector<std::string> simulator;  // upssim's mode and options, without the delay
};

std::string DeviceList(const Link& link, const std::string& simulatorLine) {
    const std::string head = "[DEVICELIST]\nDEVICECOUNT=1\n[DEVICE0]\nMODEL=" + std::string(MODEL) + "\n";
    if (link.serial) {
        return head + "VID=0\nPID=0\nINTERFACE=COM1\n[COMPORTS]\nCOM1=" + simulatorLine + "\n";
    }
    return head + "VID=0x1209\nPID=75\nINTERFACE=HID\n";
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

// One update by the tool, from spawning to reaping; nothing when it failed.
std::optional<std::chrono::nanoseconds> ToolUpdate(const Link& link, int delayMs, const TempDir& dir) {
    std::filesystem::remove(dir.Path() / FRAME_LOG);
    UpssimProcess sim(SimulatorArgs(link, delayMs, dir.Path() / FRAME_LOG));
    dir.Write("UPSDeviceList.ini", DeviceList(link, sim.FirstLine()));
    std::vector<std::string> environment;
    if (!link.serial) {
        environment.push_back("BREVANTOLEMORY_HIDRAW_ROOT=" + sim.FirstLine());
    }
    const TimedRun run = TimedRun::Of({CliPath(), "update", "ups", S19_NAME}, dir.Path(), environment);
    sim.Stop();
    return run.exitCode == 0 ? std::optional(run.wall) : std::nullopt;
}

// The same frames from the minimal client; nothing when they were not the same.
std::optional<std::chrono::nanoseconds> ClientUpdate(const Link& link, int delayMs, const TempDir& dir) {
    const std::filesystem::path clientLog = dir.Path() / CLIENT_FRAME_LOG;
    std::filesystem::remove(clientLog);
    UpssimProcess sim(SimulatorArgs(link, delayMs, clientLog));
    const std::string toolLog = (dir.Path() / FRAME_LOG).string();
    std::chrono::nanoseconds took{};
    try {
        took = link.serial ? minimal_client::SendSerial(sim.FirstLine(), toolLog)
                           : minimal_client::SendHid(sim.FirstLine() + HID_NODE, toolLog, HID_OUTPUT_REPORT);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    sim.Stop();
    return ReadFileBytes(clientLog) == ReadFileBytes(toolLog) ? std::optional(took) : std::nullopt;
}

double Seconds(std::chrono::nanoseconds duration) { return std::chrono::duration<double>(duration).count(); }

void RunTransfer(benchmark::State& state, const Link& link, const std::string& s19) {
    const int delayMs = static_cast<int>(state.range(0));
    const TempDir dir;
    dir.Write(S19_NAME, s19);
    std::vector<double> toolSeconds, clientSeconds, deviceSeconds, frameCounts;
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
    state.counters["client_ratio"] = tool / client;
    // What the tool adds per frame to what the least client needs.
    state.counters["tool_ms_per_frame"] = 1e3 * (tool - client) / frames;
    // What the simulator's timer and the pseudo-terminal add per frame to the delay.
    state.counters["client_added_ms_per_frame"] = 1e3 * (client - device) / frames;
}

// 1 ms per answer: a HID device answers once per interrupt interval at best.
void BM_HidTransfer(benchmark::State& state) { RunTransfer(state, {false, {"hid"}}, FullImageS19()); }
BENCHMARK(BM_HidTransfer)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

// 10 ms per answer: the UPS writes each 128-byte page to flash before it echoes it.
void BM_SerialTransfer(benchmark::State& state) { RunTransfer(state, {true, {"serial"}}, FullImageS19()); }
BENCHMARK(BM_SerialTransfer)->Arg(10)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

// The same with one row: what the tool spends once per update, not per frame.
void BM_HidTransferOneRow(benchmark::State& state) { RunTransfer(state, {false, {"hid"}}, OneRowS19(0x0000)); }
BENCHMARK(BM_HidTransferOneRow)->Arg(1)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SerialTransferOneRow(benchmark::State& state) { RunTransfer(state, {true, {"serial"}}, OneRowS19(0xFA00)); }
BENCHMARK(BM_SerialTransferOneRow)->Arg(10)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
