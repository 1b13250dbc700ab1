#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "LinePace.h"

class ByteRecorder;
class DeviceLine;
class DeviceSession;
class StopSignal;
class Transport;
struct Reaction;

// The serving loop: waits on the device's line and the stop signal, hands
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
        DeviceLine& line;
        Transport& transport;
        DeviceSession& session;
        Recorders recorders;
        const StopSignal& stop;
        std::chrono::milliseconds delay;
        // The line returns every byte and nothing else answers.
        bool loopback = false;
        // The line takes nothing from the start.
        bool stalled = false;
        // Bytes take the time the line's rate gives them, both ways.
        bool linePace = false;
        // The device never reads what the tool sends, and so answers nothing.
        bool readsNothing = false;
        // What the line holds of it, in bytes, before it takes no more: a HID
        // function's queue of reports. 0: the line itself bounds it.
        std::size_t unreadQueue = 0;
    };

    // A line that takes nothing from the start is stalled here, before the
    // device is announced, so that no tool finds it taking bytes.
    explicit Simulator(const Parts& parts);

    // Serves until SIGTERM or SIGINT; the process's exit code.
    int Run();

private:
    enum class Outcome { Serving, Stopped, Failed };

    Outcome Serve();
    // Takes what came into the unread queue, until it is full.
    void Queue();
    bool Listening() const;
    // After a stop: the exit code, once the last of the line is recorded.
    int Finish();
    Outcome Take(std::span<const char> bytes);
    Outcome ObserveLine();
    // Takes every byte already queued on the line, settings reports passed over.
    Outcome TakeQueuedData();
    Outcome ReattachAfterHangUp();
    Outcome Apply(const Reaction& reaction);
    // The answer's pieces to the tool, at the line's pace with --line-pace;
    // what the tool leaves unread for too long is dropped.
    Outcome Deliver(const std::vector<std::string>& pieces);
    // `whole`: every byte went out.
    Outcome Write(const std::vector<std::string>& pieces, bool& whole);
    // Waits until `count` bytes have gone through one direction of the line
    // (with --line-pace; at once without).
    Outcome Pace(LinePace& direction, std::size_t count);
    bool Streaming() const;
    // The next piece of the endless answer, sent once the line has room.
    Outcome ContinueStream();
    void Vanish();
    // The device restarts off the line and comes back on it after `time`.
    void Restart(std::chrono::milliseconds time);
    // How long the wait for the line may last: until the restarted device is
    // back (-1: no bound).
    int WaitBound() const;
    void ComeBackIfDue();

    Parts m_parts;
    LinePace m_fromTool;
    LinePace m_toTool;
    std::optional<std::chrono::steady_clock::time_point> m_backAt;
    std::size_t m_unread = 0;
    int m_hangupsInARow = 0;
    std::string m_stream;
    std::size_t m_streamAt = 0;
};
