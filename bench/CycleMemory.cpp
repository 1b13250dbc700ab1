// The memory of a long automatic cycle: brevantolemory-cli cycle with every
// preset command ticked, against upssim answering at its full speed, its
// resident set sampled from /proc as it runs. The figure that counts is the
// growth between the sample at a tenth of the run (start-up and the first
// exchanges done) and the last one: flat means the run keeps nothing per
// exchange. BREVANTOLEMORY_BENCH_CYCLE_SECONDS sets the length (default 60;
// the recorded run took an hour); BREVANTOLEMORY_BENCH_CLI runs another
// build's command line in the same way.
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "CliPath.h"
#include "TempDir.h"
#include "UpssimProcess.h"

namespace {

constexpr int SAMPLES = 60;
constexpr const char* EVERY_PRESET = "Q1,Lf ?,Bl ?,V,V2,V3,BTUN,Si ?,BRR,UAS,CF,CF2,FWV";

int CycleSeconds() {
    const char* text = std::getenv("BREVANTOLEMORY_BENCH_CYCLE_SECONDS");
    const int seconds = text != nullptr ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 60;
}

// A field of /proc/PID/status in KiB ("VmRSS", "VmHWM"); -1 once the process is gone.
long StatusKib(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::atol(line.c_str() + field.size() + 1);
        }
    }
    return -1;
}

long CsvRows(const std::filesystem::path& file) {
    std::ifstream csv(file);
    long rows = -1;  // the header
    for (std::string line; std::getline(csv, line);) {
        ++rows;
    }
    return rows;
}

void BM_CycleMemory(benchmark::State& state) {
    const int seconds = CycleSeconds();
    for (auto _ : state) {
        UpssimProcess sim({"hid"});
        TempDir dir;
        dir.Write("UPSDeviceList.ini",
                  "[DEVICELIST]\nDEVICECOUNT=1\n[DEVICE0]\nVID=0x1209\nPID=75\nMODEL=TR3000\nINTERFACE=HID\n");
        const UniqueFd nowhere(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        ChildProcess::Options options{dir.Path(), {{"BREVANTOLEMORY_HIDRAW_ROOT", sim.FirstLine()}}, nowhere.Get()};
        const auto start = std::chrono::steady_clock::now();
        ChildProcess cycle(CliPath(),
                           {"cycle", "--select", EVERY_PRESET, "--seconds", std::to_string(seconds), "--csv",
                            "rows.csv"},
                           options);
        std::vector<long> rss;
        long peak = 0;
        for (int sample = 1; sample < SAMPLES; ++sample) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(1000LL * seconds * sample / SAMPLES));
            rss.push_back(StatusKib(cycle.Pid(), "VmRSS"));
            peak = std::max(peak, StatusKib(cycle.Pid(), "VmHWM"));
        }
        const int exit = cycle.Wait(std::chrono::seconds(seconds + 30));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (exit != 0 || rss.front() <= 0 || rss.back() <= 0) {
            state.SkipWithError(("the cycle failed: " + cycle.Stderr()).c_str());
            return;
        }
        const long exchanges = CsvRows(dir.Path() / "rows.csv");
        const long first = rss[SAMPLES / 10 - 1];
        state.counters["exchanges"] = static_cast<double>(exchanges);
        state.counters["rss_at_tenth_kib"] = static_cast<double>(first);
        state.counters["rss_at_half_kib"] = static_cast<double>(rss[SAMPLES / 2 - 1]);
        state.counters["rss_at_end_kib"] = static_cast<double>(rss.back());
        state.counters["rss_peak_kib"] = static_cast<double>(peak);
        state.counters["growth_kib"] = static_cast<double>(rss.back() - first);
        // Over the nine tenths between the two samples.
        state.counters["growth_bytes_per_exchange"] =
            exchanges > 0 ? 1024.0 * static_cast<double>(rss.back() - first) / (0.9 * static_cast<double>(exchanges))
                          : 0.0;
    }
}

BENCHMARK(BM_CycleMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
