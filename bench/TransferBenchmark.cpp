// A firmware update of a whole 64 KiB image over HID and over RS232, run by
// the command line against the simulator, which waits a fixed time before
// each answer. The device's own time is that wait times the answers it gives
// (one per data frame, one to the readiness check); the ratio says how much
// longer the whole update takes than the device alone would.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "CliPath.h"
#include "S19Image.h"
#include "TimedRun.h"
#include "support/TempDir.h"
#include "support/UpssimProcess.h"

namespace {

constexpr const char* S19_NAME = "fw64k.s19";
constexpr const char* FRAME_LOG = "frames.bin";
constexpr const char* MODEL = "TR48K";
constexpr int READINESS_ANSWERS = 1;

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

void RunTransfer(benchmark::State& state, const Link& link) {
    const int delayMs = static_cast<int>(state.range(0));
    const TempDir dir;
    dir.Write(S19_NAME, FullImageS19());
    std::vector<double> toolSeconds, deviceSeconds, frameCounts;
    for (auto _ : state) {
        std::filesystem::remove(dir.Path() / FRAME_LOG);
        std::vector<std::string> simulator = link.simulator;
        simulator.insert(simulator.end(), {"--delay", std::to_string(delayMs), "--frame-log",
                                           (dir.Path() / FRAME_LOG).string()});
        UpssimProcess sim(simulator);
        dir.Write("UPSDeviceList.ini", DeviceList(link, sim.FirstLine()));
        std::vector<std::string> environment;
        if (!link.serial) {
            environment.push_back("BREVANTOLEMORY_HIDRAW_ROOT=" + sim.FirstLine());
        }
        const TimedRun run = TimedRun::Of({CliPath(), "update", "ups", S19_NAME}, dir.Path(), environment);
        sim.Stop();
        const std::string log = ReadFileBytes(dir.Path() / FRAME_LOG);
        const std::size_t frames = link.serial ? SerialDataFrames(log) : HidDataFrames(log);
        if (run.exitCode != 0 || frames == 0) {
            state.SkipWithError("the update failed");
            break;
        }
        const double device = 1e-3 * delayMs * static_cast<double>(frames + READINESS_ANSWERS);
        state.SetIterationTime(std::chrono::duration<double>(run.wall).count());
        toolSeconds.push_back(std::chrono::duration<double>(run.wall).count());
        deviceSeconds.push_back(device);
        frameCounts.push_back(static_cast<double>(frames));
    }
    if (toolSeconds.empty()) {
        return;
    }
    state.counters["tool_s"] = Median(toolSeconds);
    state.counters["device_s"] = Median(deviceSeconds);
    state.counters["ratio"] = Median(toolSeconds) / Median(deviceSeconds);
    state.counters["frames"] = Median(frameCounts);
    // What each exchange adds to the device's own wait: writing the frame,
    // the way through the pseudo-terminal both ways, reading the answer.
    state.counters["added_ms_per_frame"] =
        1e3 * (Median(toolSeconds) - Median(deviceSeconds)) / Median(frameCounts);
}

// 1 ms per answer: a HID device answers once per interrupt interval at best.
void BM_HidTransfer(benchmark::State& state) { RunTransfer(state, {false, {"hid"}}); }
BENCHMARK(BM_HidTransfer)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// 10 ms per answer: the UPS writes each 128-byte page to flash before it echoes it.
void BM_SerialTransfer(benchmark::State& state) { RunTransfer(state, {true, {"serial"}}); }
BENCHMARK(BM_SerialTransfer)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
