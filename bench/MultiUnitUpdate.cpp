// The update of N simulated units at once against one unit alone, through
// the command line as a production line runs it. Each iteration times one
// update of a single unit and one of N units; the ratio of the two is the
// figure that counts (close to 1: the units run in parallel; N: one after
// another). Every simulated unit takes DEVICE_DELAY to answer each frame,
// standing in for a device's own time to write its flash.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CliPath.h"
#include "TempDir.h"
#include "UpssimProcess.h"

namespace {

constexpr const char* DEVICE_DELAY_MS = "2";
// 256 records of 16 bytes below the TR models' protected section: 512 frames.
constexpr unsigned IMAGE_START = 0x8000;
constexpr unsigned IMAGE_RECORDS = 256;
constexpr unsigned RECORD_BYTES = 16;

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// An S19 file of IMAGE_RECORDS S1 records with their checksums.
std::string FirmwareFile() {
    std::string file = "S00600004844521B\n";
    for (unsigned record = 0; record < IMAGE_RECORDS; ++record) {
        const unsigned address = IMAGE_START + record * RECORD_BYTES;
        const unsigned count = 2 + RECORD_BYTES + 1;
        unsigned sum = count + (address >> 8) + (address & 0xFF);
        std::string line = "S1" + Hex(count, 2) + Hex(address, 4);
        for (unsigned i = 0; i < RECORD_BYTES; ++i) {
            const unsigned byte = (record * 7 + i) & 0xFF;
            sum += byte;
            line += Hex(byte, 2);
        }
        file += line + Hex(~sum & 0xFF, 2) + "\n";
    }
    return file + "S9030000FC\n";
}

// N simulated HID units in one fake root and a working folder naming them.
struct Line {
    TempDir dir;
    std::filesystem::path root = dir.Path() / "root";
    std::vector<std::unique_ptr<UpssimProcess>> units;
    ChildProcess::Options options{dir.Path(), {{"BREVANTOLEMORY_HIDRAW_ROOT", root.string()}}};

    explicit Line(int count) {
        dir.Write("UPSDeviceList.ini",
                  "[DEVICELIST]\nDEVICECOUNT=1\n[DEVICE0]\nVID=0x1209\nPID=75\nMODEL=TR3000\nINTERFACE=HID\n");
        dir.Write("image.s19", FirmwareFile());
        for (int unit = 0; unit < count; ++unit) {
            units.push_back(std::make_unique<UpssimProcess>(std::vector<std::string>{
                "hid", "--root", root.string(), "--index", std::to_string(unit), "--delay", DEVICE_DELAY_MS}));
        }
    }
    std::string Nodes(int count) const {
        std::string nodes;
        for (int unit = 0; unit < count; ++unit) {
            nodes += (unit == 0 ? "" : ",") + (root / "dev" / ("hidraw" + std::to_string(unit))).string();
        }
        return nodes;
    }
    // Seconds one update of the first `count` units took; negative when it failed.
    double Update(int count) const {
        const auto start = std::chrono::steady_clock::now();
        const RunResult result =
            RunProgram(CliPath(), {"--path", Nodes(count), "update", "ups", "image.s19", "--protect-section"}, options,
                       std::chrono::minutes(5));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        return result.exitCode == 0 ? took.count() : -1;
    }
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The single unit and the N units take turns going first; the ratio is the
// median of each round's own.
void BM_UpdateUnitsAtOnce(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const Line line(count);
    std::vector<double> ones, alls, ratios;
    bool oneFirst = true;
    for (auto _ : state) {
        double one = 0, all = 0;
        if (oneFirst) {
            one = line.Update(1);
            all = line.Update(count);
        } else {
            all = line.Update(count);
            one = line.Update(1);
        }
        oneFirst = !oneFirst;
        if (one <= 0 || all <= 0) {
            state.SkipWithError("an update failed");
            return;
        }
        state.SetIterationTime(all);
        ones.push_back(one);
        alls.push_back(all);
        ratios.push_back(all / one);
    }
    state.counters["one_unit_s"] = Median(ones);
    state.counters["all_units_s"] = Median(alls);
    state.counters["ratio"] = Median(ratios);
}

BENCHMARK(BM_UpdateUnitsAtOnce)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
