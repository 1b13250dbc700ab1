#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "ByteRecorder.h"
#include "CommandLine.h"
#include "DeviceSession.h"
#include "FakeHidrawRoot.h"
#include "HidTransport.h"
#include "PseudoTerminal.h"
#include "SerialTransport.h"
#include "Simulator.h"
#include "StopSignal.h"
#include "UpsModel.h"

namespace {

constexpr int EXIT_START_FAILED = 1;

// The one line a starter waits for: where to find the simulated device.
void Announce(const std::string& where) {
    std::printf("%s\n", where.c_str());
    std::fflush(stdout);
}

int Serve(const SimOptions& options) {
    const StopSignal stop;
    // A starter that stops reading our output must not end us.
    std::signal(SIGPIPE, SIG_IGN);

    PseudoTerminal terminal;
    ByteRecorder recorder(options.recordFile);
    ByteRecorder frameLog(options.frameLog);
    ByteRecorder speedLog(options.speedLog);
    const UpsModel model(options);
    DeviceSession session(model, options, terminal.LineBaud());
    std::unique_ptr<Transport> transport;
    std::optional<FakeHidrawRoot> root;
    if (options.mode == SimMode::Hid) {
        root.emplace(options.root, FakeHidrawRoot::Device{options.vendorId, options.productId, options.inputLength,
                                                          options.outputLength, options.index,
                                                          terminal.TerminalPath()});
        transport = std::make_unique<HidTransport>(options.inputLength, options.outputLength, options.chunk);
        Announce(root->Root().string());
    } else {
        transport = std::make_unique<SerialTransport>();
        Announce(terminal.TerminalPath());
    }
    const auto unplug = [&root] {
        if (root) {
            root->Unplug();
        }
    };
    return Simulator({terminal, *transport, session, {recorder, frameLog, speedLog}, stop, options.delay, unplug})
        .Run();
}

}  // namespace

int main(int argc, char** argv) {
    const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
    if (!parsed.options) {
        return parsed.exitCode;
    }
    try {
        return Serve(*parsed.options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "upssim: %s\n", e.what());
        return EXIT_START_FAILED;
    }
}
