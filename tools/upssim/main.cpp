#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include "ByteRecorder.h"
#include "CommandLine.h"
#include "DeviceSession.h"
#include "GadgetLine.h"
#include "HidTransport.h"
#include "PtyLine.h"
#include "Recording.h"
#include "ReplayPlayer.h"
#include "SerialTransport.h"
#include "Simulator.h"
#include "StopSignal.h"
#include "UpsModel.h"
#include "base/StandardDescriptors.h"
#include "devsim/FakeHidrawRoot.h"
#include "devsim/PseudoTerminal.h"
#include "devsim/VendorReportDescriptor.h"

namespace {

constexpr int EXIT_START_FAILED = 1;
// The UPS's console speed, which the tool opens the port at: so opening it
// changes nothing that a quick command after it could race with.
constexpr speed_t LINE_START_SPEED = B2400;
// Output reports the kernel's HID function holds for a device that does not
// read them, before the host's writes find no room.
constexpr std::size_t HID_FUNCTION_QUEUE = 4;
// How long the host may take to enumerate a gadget once it is plugged in.
constexpr std::chrono::milliseconds HOST_ENUMERATION_WAIT{20000};

// The one line a starter waits for: where to find the simulated device.
// False, said on standard error, when it cannot be written: a device nobody
// can find is not served.
bool Announce(const std::string& where) {
    if (std::printf("%s\n", where.c_str()) >= 0 && std::fflush(stdout) == 0) {
        return true;
    }
    std::fprintf(stderr, "upssim: standard output could not be written: %s\n", std::strerror(errno));
    return false;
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

UsbGadget::Identity GadgetIdentity(const SimOptions& options) {
    return {static_cast<std::uint16_t>(options.vendorId), static_cast<std::uint16_t>(options.productId),
            options.serialNumber, devsim::BuildVendorReportDescriptor(options.inputLength, options.outputLength),
            std::max(options.inputLength, options.outputLength) - 1};
}

// The line the options ask for, and where the tool finds the device on it.
std::pair<std::unique_ptr<DeviceLine>, std::string> MakeLine(const SimOptions& options) {
    const bool hid = options.mode == SimMode::Hid;
    if (options.gadget) {
        const auto function = hid ? GadgetLine::Function::Hid : GadgetLine::Function::Serial;
        auto line = std::make_unique<GadgetLine>(GadgetIdentity(options), *options.gadget, function,
                                                 options.stalled || options.readsNothing);
        std::string where = line->Where(HOST_ENUMERATION_WAIT);
        return {std::move(line), std::move(where)};
    }
    auto line = hid ? std::make_unique<PtyLine>(options.root, HidrawEntry(options)) : std::make_unique<PtyLine>();
    std::string where = line->Where();
    return {std::move(line), std::move(where)};
}

int Serve(const SimOptions& options) {
    const StopSignal stop;
    // A starter that stops reading our output must not end us.
    std::signal(SIGPIPE, SIG_IGN);

    auto [line, where] = MakeLine(options);
    ByteRecorder recorder(options.recordFile);
    ByteRecorder frameLog(options.frameLog);
    ByteRecorder speedLog(options.speedLog);
    ByteRecorder sentLog(options.sentLog);
    UpsModel model(options);
    DeviceSession session(model, options, line->LineBaud());
    std::unique_ptr<Transport> transport;
    if (options.mode == SimMode::Hid) {
        // A gadget's HID function gets the reports as the host sends them, without the report ID.
        transport = std::make_unique<HidTransport>(options.inputLength, options.outputLength, options.chunk,
                                                   !options.gadget);
    } else {
        transport = std::make_unique<SerialTransport>();
    }
    const bool serial = options.mode == SimMode::Serial;
    // A gadget's HID function holds reports itself; a pseudo-terminal's node plays that queue.
    const std::size_t unreadQueue =
        serial || options.gadget ? 0 : HID_FUNCTION_QUEUE * static_cast<std::size_t>(options.outputLength);
    Simulator simulator({*line, *transport, session, {recorder, frameLog, speedLog, sentLog}, stop, options.delay,
                         serial && options.loopback, options.stalled, serial && options.linePace,
                         options.readsNothing, unreadQueue});
    // Announced once the device is as asked: a tool that reads this line may start at once.
    if (!Announce(where)) {
        return EXIT_START_FAILED;
    }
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
    }
    if (!Announce(root ? root->Path().string() : terminal.SlavePath())) {
        return EXIT_START_FAILED;
    }
    return ReplayPlayer(*recording, terminal, stop, options.fullSpeed).Run();
}

}  // namespace

int main(int argc, char** argv) {
    TakeClosedStandardDescriptors();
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
