// An S19 file of a whole 64 KiB image turned into tmp.bin: by the firmware
// library alone, and by the command line's whole `prepare` as a process
// against srec_cat converting the same file to a binary image.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CliPath.h"
#include "S19Image.h"
#include "TimedRun.h"
#include "cli/ExitCodes.h"
#include "firmware/FirmwareImage.h"
#include "firmware/Preparation.h"
#include "support/TempDir.h"

namespace {

constexpr const char* S19_NAME = "fw64k.s19";
constexpr int PREPARE_SAMPLES = 100;
constexpr int LARGEST_SAMPLES = 11;
constexpr double KIB_PER_MB = 1000.0 / 1.024;  // ru_maxrss counts KiB; the figures are in MB

// What a `prepare ups` without a device does.
bool PrepareInProcess(const std::string& s19) {
    return Prepare(PreparationSettings{FirmwareImage::Settings{}, true}, s19, {}).ready;
}

void BM_PrepareLibrary(benchmark::State& state) {
    const TempDir dir;
    const ScopedCurrentDir inside(dir.Path());
    const std::string s19 = dir.Write(S19_NAME, FullImageS19()).string();
    for (auto _ : state) {
        if (!PrepareInProcess(s19)) {
            state.SkipWithError("the preparation failed");
            break;
        }
    }
}
BENCHMARK(BM_PrepareLibrary)->Unit(benchmark::kMillisecond);

std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / program;
        if (std::filesystem::exists(candidate)) {
            return candidate.string();
        }
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    return {};
}

// The two programs take turns, so that both see the same load on the machine;
// the figures are medians over every turn: of the time from spawning to
// reaping, of the CPU time, and of the largest resident set each had.
void RunAgainstSrecCat(benchmark::State& state, const std::string& s19, const std::vector<std::string>& srecCatOptions) {
    const std::string srecCat = FindOnPath("srec_cat");
    if (srecCat.empty()) {
        state.SkipWithError("srec_cat is not installed (Debian package srecord)");
        return;
    }
    const TempDir dir;
    dir.Write(S19_NAME, s19);
    const std::vector<std::string> tool = {CliPath(), "prepare", "ups", S19_NAME};
    std::vector<std::string> reference = {srecCat};
    reference.insert(reference.end(), srecCatOptions.begin(), srecCatOptions.end());
    reference.insert(reference.end(), {S19_NAME, "-o", "out.bin", "-binary"});
    std::vector<double> toolWall, toolCpu, toolPeak, referenceWall, referenceCpu, referencePeak;
    bool toolFirst = true;
    for (auto _ : state) {
        TimedRun toolRun, referenceRun;
        if (toolFirst) {
            toolRun = TimedRun::Measured(tool, dir.Path());
            referenceRun = TimedRun::Measured(reference, dir.Path());
        } else {
            referenceRun = TimedRun::Measured(reference, dir.Path());
            toolRun = TimedRun::Measured(tool, dir.Path());
        }
        toolFirst = !toolFirst;
        // Without a device, prepare writes both files and then reports the
        // missing device.
        if (toolRun.exitCode != EXIT_NOT_FOUND || referenceRun.exitCode != 0 ||
            !std::filesystem::exists(dir.Path() / IMAGE_BIN_FILE)) {
            state.SkipWithError("a conversion failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(toolRun.wall).count());
        toolWall.push_back(Milliseconds(toolRun.wall));
        toolCpu.push_back(Milliseconds(toolRun.cpu));
        toolPeak.push_back(static_cast<double>(toolRun.peakKiB) / KIB_PER_MB);
        referenceWall.push_back(Milliseconds(referenceRun.wall));
        referenceCpu.push_back(Milliseconds(referenceRun.cpu));
        referencePeak.push_back(static_cast<double>(referenceRun.peakKiB) / KIB_PER_MB);
    }
    if (toolWall.empty()) {
        return;
    }
    state.counters["tool_ms"] = Median(toolWall);
    state.counters["srec_cat_ms"] = Median(referenceWall);
    state.counters["ratio"] = Median(toolWall) / Median(referenceWall);
    state.counters["tool_cpu_ms"] = Median(toolCpu);
    state.counters["srec_cat_cpu_ms"] = Median(referenceCpu);
    state.counters["cpu_ratio"] = Median(toolCpu) / Median(referenceCpu);
    state.counters["tool_peak_mb"] = Median(toolPeak);
    state.counters["srec_cat_peak_mb"] = Median(referencePeak);
    state.counters["peak_ratio"] = Median(toolPeak) / Median(referencePeak);
}

void BM_PrepareAgainstSrecCat(benchmark::State& state) { RunAgainstSrecCat(state, FullImageS19(), {}); }
BENCHMARK(BM_PrepareAgainstSrecCat)->Iterations(PREPARE_SAMPLES)->UseManualTime()->Unit(benchmark::kMillisecond);

// The largest file the tool takes. Its records repeat the same bytes at the
// same addresses, about which srec_cat would warn for every byte; the
// warnings are turned off so that it is timed converting, not printing.
void BM_PrepareLargestAgainstSrecCat(benchmark::State& state) {
    RunAgainstSrecCat(state, LargestS19(), {"-disable-sequence-warnings", "-redundant-bytes=ignore"});
}
BENCHMARK(BM_PrepareLargestAgainstSrecCat)->Iterations(LARGEST_SAMPLES)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
