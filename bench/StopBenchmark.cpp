// How soon Ctrl-C ends a run of the command line against the simulator: a
// cycle between its exchanges, and an update between two frames and while
// the RS232 readiness answer is awaited (the device answers after 5 s). Each
// sample is the time from the signal to the run's end, as the caller waits
// for it; the goal is 200 ms.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "CliPath.h"
#include "CliWorkshop.h"
#include "Percentiles.h"
#include "TimedRun.h"

namespace {

using namespace cli_test;

constexpr std::chrono::seconds MOMENT_DEADLINE{20};
constexpr std::chrono::seconds END_DEADLINE{30};

struct StopCase {
    bool serial;
    std::vector<std::string> simulator;  // options after the mode
    std::vector<std::string> command;
    std::string printed;   // Ctrl-C comes once stdout holds this,
    std::string received;  // or once the device has received this
};

bool ReachMoment(ChildProcess& run, const StopCase& stopCase, const std::filesystem::path& record) {
    if (!stopCase.printed.empty()) {
        return run.WaitForOutput([&](const std::string& out) { return Contains(out, stopCase.printed); },
                                 MOMENT_DEADLINE);
    }
    return WaitForFile(
        record, [&](const std::string& bytes) { return Contains(bytes, stopCase.received); }, MOMENT_DEADLINE);
}

void RunStop(benchmark::State& state, const StopCase& stopCase) {
    std::vector<double> stopMs;
    const TempDir logs;
    const std::filesystem::path record = logs.Path() / "received";
    for (auto _ : state) {
        std::filesystem::remove(record);
        std::vector<std::string> simulator{stopCase.serial ? "serial" : "hid", "--record", record.string()};
        simulator.insert(simulator.end(), stopCase.simulator.begin(), stopCase.simulator.end());
        UpssimProcess sim(simulator);
        CliWorkshop shop;
        if (stopCase.serial) {
            shop.Serial(sim.FirstLine());
        } else {
            shop.Hid(sim.FirstLine());
        }
        ChildProcess run(CliPath(), stopCase.command, shop.options);
        if (!ReachMoment(run, stopCase, record)) {
            state.SkipWithError(("the run did not get there: " + run.Stdout() + run.Stderr()).c_str());
            return;
        }
        const auto signalled = std::chrono::steady_clock::now();
        run.Signal(SIGINT);
        run.Wait(END_DEADLINE);
        const auto took = std::chrono::steady_clock::now() - signalled;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        stopMs.push_back(Milliseconds(took));
    }
    ReportPercentiles(state, "stop_ms", stopMs);
}

// The moments are log lines: -v prints them.
const StopCase CYCLE_HID{false, {}, {"-v", "cycle", "--select", "Q1,FWV", "--seconds", "60"}, "FWV\n", {}};
const StopCase CYCLE_SERIAL{true, {}, {"-v", "cycle", "--select", "Q1,FWV", "--seconds", "60"}, "FWV\n", {}};
const StopCase UPDATE_HID{false, {"--delay", "100"}, {"-v", "update", "ups", FIXTURE, "--protect-section"},
                          "Send the UPS firmware data OK\n", {}};
const StopCase READINESS_SERIAL{true, {"--delay", "5000"}, {"update", "ups", FIXTURE}, {}, "ICP\r"};

constexpr int SAMPLES = 20;

}  // namespace

BENCHMARK_CAPTURE(RunStop, CycleOverHid, CYCLE_HID)->Iterations(SAMPLES)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunStop, CycleOverRs232, CYCLE_SERIAL)->Iterations(SAMPLES)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunStop, UpdateOverHidBetweenFrames, UPDATE_HID)
    ->Iterations(SAMPLES)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunStop, UpdateOverRs232AwaitingReadiness, READINESS_SERIAL)
    ->Iterations(SAMPLES)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
