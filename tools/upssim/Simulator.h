#pragma once

#include <chrono>
#include <functional>
#include <span>
#include <string>

#include "LinePace.h"

namespace devsim {
class PseudoTerminal;
}
class ByteRecorder;
class DeviceSession;
class StopSignal;
class Transport;
struct Reaction;

// The serving loop: waits on the pseudo-terminal and the stop signal, hands
// what the tool sends to the transport, the messages it cuts to the device
// session, and sends the session's answers back. It records what came: every
// byte, every frame, and the line's speed at each event.
class Simulator {
public:
    struct Recorders {
        ByteRecorder& bytes;
        ByteRecorder& frames;
        ByteRecorder& speeds;
        ByteRecorder& sent;
    };
    struct Parts {
        devsim::PseudoTerminal& terminal;
        Transport& transport;
        DeviceSession& session;
        Recorders recorders;
        const StopSignal& stop;
        std::chrono::milliseconds delay;
        // Takes the device's traces away when it vanishes (the hidraw entries).
        std::function<void()> unplug;
        // The line returns every byte and nothing else answers.
        bool loopback = false;
        // The line takes nothing from the start.
        bool stalled = false;
        // Bytes take the time the line's rate gives them, both ways.
        bool linePace = false;
    };

    // A line that takes nothing from the start is stalled here, before the
    // device is announced, so that no tool finds it taking bytes.
    explicit Simulator(const Parts& parts);

    // Serves until SIGTERM or SIGINT; the process's exit code.
    int Run();

private:
    enum class Outcome { Serving, Stopped, Failed };

    Outcome Serve();
    // After a stop: the exit code, once the last of the line is recorded.
    int Finish();
    Outcome Take(std::span<const char> bytes);
    Outcome ObserveLine();
    // Takes every byte already queued on the line, settings reports passed over.
    Outcome TakeQueuedData();
    Outcome ReattachAfterHangUp();
    Outcome Apply(const Reaction& reaction);
    // The answer's bytes to the tool, at the line's pace with --line-pace;
    // what the tool leaves unread for too long is dropped.
    Outcome Deliver(std::span<const char> bytes);
    // `whole`: every byte went out.
    Outcome Write(std::span<const char> bytes, bool& whole);
    // Waits until `count` bytes have gone through one direction of the line
    // (with --line-pace; at once without).
    Outcome Pace(LinePace& direction, std::size_t count);
    bool Streaming() const;
    // The next piece of the endless answer, sent once the line has room.
    Outcome ContinueStream();
    void Vanish();
    // The line stops taking the tool's output, as after an XOFF.
    void Stall();

    Parts m_parts;
    LinePace m_fromTool;
    LinePace m_toTool;
    int m_hangupsInARow = 0;
    std::string m_stream;
    std::size_t m_streamAt = 0;
};
