// How soon a link's wait ends when there is nothing left to wait for: a HID
// read when its device vanishes, an RS232 read when the device vanishes and
// when another thread interrupts it. Each sample is the time from the event
// to the read's return, on the reading thread's clock; the reads' own
// time-outs (500 ms for HID, 8 s here for RS232) are what "at once" is set
// against.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "Percentiles.h"
#include "TimedRun.h"
#include "link/CHidDevice.h"
#include "link/CSerialPort.h"
#include "support/FakeHidrawRoot.h"
#include "support/Pty.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int VID = 0x1A2B;
constexpr int PID = 0x3C4D;
constexpr int PORT = 3;
constexpr int SERIAL_TIMEOUT_S = 8;
// Long enough for the reader to be asleep in its wait.
constexpr std::chrono::milliseconds SETTLE{50};
constexpr int SAMPLES = 30;

// Runs `read` on a thread, lets it settle into its wait, calls `end` and
// returns the milliseconds from `end` to the read's return.
template <typename Read, typename End>
double MillisecondsToReturn(Read read, End end) {
    auto returned = std::async(std::launch::async, [&] {
        read();
        return Clock::now();
    });
    std::this_thread::sleep_for(SETTLE);
    const Clock::time_point ended = Clock::now();
    end();
    return Milliseconds(returned.get() - ended);
}

void BM_HidReadEndsWhenTheDeviceVanishes(benchmark::State& state) {
    std::vector<double> samples;
    for (auto _ : state) {
        FakeHidrawRoot root;
        root.Activate();
        FakeHidrawRoot::Device* device = root.AddDevice(0, VID, PID, FakeHidrawRoot::VendorDescriptor(9, 36));
        CHidDevice hid;
        if (hid.Open(VID, PID) != 1) {
            state.SkipWithError("the fake device did not open");
            return;
        }
        std::array<unsigned char, 8> dest{};
        samples.push_back(MillisecondsToReturn([&] { hid.ReadReport(dest); }, [&] { device->Unplug(); }));
        state.SetIterationTime(samples.back() / 1000.0);
    }
    ReportPercentiles(state, "return_ms", samples);
}

template <typename End>
void SerialReadEnds(benchmark::State& state, End end) {
    std::vector<double> samples;
    for (auto _ : state) {
        Pty pty;
        CSerialPort port;
        port.SetPortMap({{PORT, pty.SlavePath()}});
        if (port.Open(PORT, 2400) != 1) {
            state.SkipWithError("the pseudo-terminal did not open");
            return;
        }
        std::array<unsigned char, 128> buffer{};
        samples.push_back(MillisecondsToReturn([&] { port.ReadLine(buffer.data(), 128, SERIAL_TIMEOUT_S); },
                                               [&] { end(pty, port); }));
        state.SetIterationTime(samples.back() / 1000.0);
    }
    ReportPercentiles(state, "return_ms", samples);
}

void BM_SerialReadEndsWhenTheDeviceVanishes(benchmark::State& state) {
    SerialReadEnds(state, [](Pty& pty, CSerialPort&) { pty.CloseMaster(); });
}

void BM_SerialReadEndsAtAnInterrupt(benchmark::State& state) {
    SerialReadEnds(state, [](Pty&, CSerialPort& port) { port.Interrupt(); });
}

}  // namespace

BENCHMARK(BM_HidReadEndsWhenTheDeviceVanishes)->Iterations(SAMPLES)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerialReadEndsWhenTheDeviceVanishes)->Iterations(SAMPLES)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerialReadEndsAtAnInterrupt)->Iterations(SAMPLES)->UseManualTime()->Unit(benchmark::kMillisecond);
