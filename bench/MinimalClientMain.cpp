// bench_minimal_client: the minimal client (MinimalClient.h) as a program,
// so that the transfer benchmarks time it from spawning to reaping, as they
// time the tool.
//   bench_minimal_client serial DEVICE FRAME_LOG
//   bench_minimal_client hid NODE FRAME_LOG OUTPUT_LENGTH READINESS PAUSE_MS
// READINESS is the question without its CR ("DFU" or "UDFU"). Exit code 0
// when the simulator answered every frame, 1 (with the reason) when not, 2
// for a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "MinimalClient.h"

namespace {

constexpr int EXIT_USAGE = 2;
constexpr const char* USAGE =
    "usage: bench_minimal_client serial DEVICE FRAME_LOG\n"
    "       bench_minimal_client hid NODE FRAME_LOG OUTPUT_LENGTH READINESS PAUSE_MS\n";

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "serial" && argc == 4) {
            minimal_client::SendSerial(argv[2], argv[3]);
            return 0;
        }
        if (mode == "hid" && argc == 7) {
            minimal_client::SendHid(argv[2], argv[3], std::stoul(argv[4]), std::string(argv[5]) + "\r",
                                    std::chrono::milliseconds(std::stoi(argv[6])));
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fputs(USAGE, stderr);
    return EXIT_USAGE;
}
