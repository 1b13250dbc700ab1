#include <termios.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "ByteRecorder.h"
#include "CommandLine.h"
#include "DeviceSession.h"
#include "HidTransport.h"
#include "Recording.h"
#include "ReplayPlayer.h"
#include "SerialTransport.h"
#include "Simulator.h"
#include "StopSignal.h"
#include "UpsModel.h"
#include "devsim/FakeHidrawRoot.h"
#include "devsim/PseudoTerminal.h"
#include "devsim/VendorReportDescriptor.h"

namespace {

constexpr int EXIT_START_FAILED = 1;
// The UPS's console speed, which the tool opens the port at: so opening it
// changes nothing that a quick command after it could race with.
constexpr speed_t LINE_START_SPEED = B2400;

// The one line a starter waits for: where to find the simulated device.
void Announce(const std::string& where) {
    std::printf("%s\n", where.c_str());
    std::fflush(stdout);
}

devsim::FakeHidrawRoot::Entry HidrawEntry(const SimOptions& options) {
    devsim::FakeHidrawRoot::Entry entry;
    entry.number = static_cast<unsigned>(options.index);
    entry.vendorId = options.vendorId;
    entry.productId = options.productId;
    entry.reportDescriptor = devsim::BuildVendorReportDescriptor(options.inputLength, options.outputLength);
    entry.name = "upssim simulated device";
    entry.serialNumber = options.serialNumber;
    entry.usbPort = options.usbPort;
    return entry;
}

int Serve(const SimOptions& options) {
    const StopSignal stop;
    // A starter that stops reading our output must not end us.
    std::signal(SIGPIPE, SIG_IGN);

    // Every change the tool makes to the line (its speed above all) is an
    // event of its own on the master.
    devsim::PseudoTerminal terminal({.watchLineSettings = true, .consoleSpeed = LINE_START_SPEED});
    ByteRecorder recorder(options.recordFile);
    ByteRecorder frameLog(options.frameLog);
    ByteRecorder speedLog(options.speedLog);
    ByteRecorder sentLog(options.sentLog);
    UpsModel model(options);
    DeviceSession session(model, options, terminal.LineBaud());
    std::unique_ptr<Transport> transport;
    std::optional<devsim::FakeHidrawRoot> root;
    if (options.mode == SimMode::Hid) {
        root.emplace(options.root, "upssim");
        root->AddDevice(HidrawEntry(options), terminal);
        transport = std::make_unique<HidTransport>(options.inputLength, options.outputLength, options.chunk);
    } else {
        transport = std::make_unique<SerialTransport>();
    }
    const auto unplug = [&root, &options] {
        if (root) {
            root->Unplug(static_cast<unsigned>(options.index));
        }
    };
    const bool serial = options.mode == SimMode::Serial;
    Simulator simulator({terminal, *transport, session, {recorder, frameLog, speedLog, sentLog}, stop, options.delay,
                         unplug, serial && options.loopback, serial && options.stalled, serial && options.linePace});
    // Announced once the device is as asked: a tool that reads this line may start at once.
    Announce(root ? root->Path().string() : terminal.SlavePath());
    return simulator.Run();
}

// The device of a recording, played back: the fake hidraw entry takes the
// recorded report lengths, the rest of it the options.
int Replay(SimOptions options) {
    std::string problem;
    const std::optional<Recording> recording = Recording::Load(*options.replayFile, problem);
    if (!recording) {
        std::fprintf(stderr, "upssim: %s\n", problem.c_str());
        return EXIT_START_FAILED;
    }
    const StopSignal stop;
    std::signal(SIGPIPE, SIG_IGN);
    devsim::PseudoTerminal terminal({.watchLineSettings = true, .consoleSpeed = LINE_START_SPEED});
    std::optional<devsim::FakeHidrawRoot> root;
    if (recording->mode == SimMode::Hid) {
        options.inputLength = recording->inputLength > 0 ? recording->inputLength : options.inputLength;
        options.outputLength = recording->outputLength > 0 ? recording->outputLength : options.outputLength;
        root.emplace(options.root, "upssim");
        root->AddDevice(HidrawEntry(options), terminal);
        Announce(root->Path().string());
    } else {
        Announce(terminal.SlavePath());
    }
    return ReplayPlayer(*recording, terminal, stop, options.fullSpeed).Run();
}

}  // namespace

int main(int argc, char** argv) {
    const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
    if (!parsed.options) {
        return parsed.exitCode;
    }
    try {
        return parsed.options->replayFile ? Replay(*parsed.options) : Serve(*parsed.options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "upssim: %s\n", e.what());
        return EXIT_START_FAILED;
    }
}
