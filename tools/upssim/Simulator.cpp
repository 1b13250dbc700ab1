#include "Simulator.h"

#include <poll.h>
#include <termios.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>

#include "ByteRecorder.h"
#include "DeviceSession.h"
#include "StopSignal.h"
#include "DeviceLine.h"
#include "Transport.h"

namespace {

using Arrival = DeviceLine::Arrival;
using Clock = std::chrono::steady_clock;

// Hang-ups in a row, each followed by reopening the terminal side, after
// which the pseudo-terminal counts as lost rather than looping on it.
constexpr int MAX_HANGUPS_IN_A_ROW = 3;
// How long an answer may wait for room in the line's input queue before the
// rest of it is dropped.
constexpr std::chrono::milliseconds WRITE_STALL_LIMIT{1000};
// Bytes of an endless answer sent each time the line has room.
constexpr std::size_t STREAM_PIECE = 64;

}  // namespace

Simulator::Simulator(const Parts& parts) : m_parts(parts) {
    if (m_parts.stalled) {
        m_parts.line.Stall();
    }
}

int Simulator::Run() {
    while (true) {
        // A vanished device, or one that takes or reads nothing, leaves only
        // the stop signal to wait for.
        const nfds_t count = Listening() ? 2 : 1;
        const short lineEvents = static_cast<short>(POLLIN | (Streaming() ? POLLOUT : 0));
        std::array<pollfd, 2> waits{{{m_parts.stop.Fd(), POLLIN, 0}, {m_parts.line.Fd(), lineEvents, 0}}};
        if (poll(waits.data(), count, WaitBound()) < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::perror("upssim: poll");
            return 1;
        }
        if (waits[0].revents != 0) {
            return Finish();
        }
        try {
            ComeBackIfDue();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "upssim: %s\n", e.what());
            return 1;
        }
        Outcome outcome = Outcome::Serving;
        if (count == 2 && (waits[1].revents & ~POLLOUT) != 0) {
            if (m_parts.readsNothing) {
                Queue();
            } else {
                outcome = Serve();
            }
        }
        if (outcome == Outcome::Serving && count == 2 && (waits[1].revents & POLLOUT) != 0 && Streaming()) {
            outcome = ContinueStream();
        }
        if (outcome != Outcome::Serving) {
            // A stop that cut a delay short still records what came meanwhile.
            return outcome == Outcome::Stopped ? Finish() : 1;
        }
    }
}

int Simulator::Finish() {
    // What the tool wrote before the stop is still taken and recorded, and
    // its last change of speed may have come with nothing after it.
    if (m_parts.readsNothing) {
        return 0;
    }
    TakeQueuedData();
    if (m_parts.line.IsOpen()) {
        Apply(m_parts.session.LineSeen(m_parts.line.LineBaud()));
    }
    return 0;
}

int Simulator::WaitBound() const {
    if (!m_backAt) {
        return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*m_backAt - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

void Simulator::ComeBackIfDue() {
    if (m_backAt && Clock::now() >= *m_backAt) {
        m_backAt.reset();
        m_parts.line.Replug();
    }
}

bool Simulator::Listening() const {
    if (m_parts.line.Fd() < 0) {
        return false;
    }
    return !m_parts.readsNothing || m_unread < m_parts.unreadQueue;
}

// The reports a HID function holds for a device that reads none: the host's
// writes go on until the queue is full, and then find no room.
void Simulator::Queue() {
    const Arrival arrival = m_parts.line.Read(DeviceLine::READ_ALL);
    m_unread += arrival.kind == Arrival::Kind::Data ? arrival.bytes.size() : 0;
    if (m_unread >= m_parts.unreadQueue) {
        m_parts.line.Stall();
    }
}

Simulator::Outcome Simulator::Serve() {
    // At the line's pace the tool's bytes are taken a piece at a time, so
    // that the rest waits in its output queue as it would for a real line.
    const Arrival arrival = m_parts.line.Read(m_parts.linePace ? LinePace::PieceBytes(m_parts.line.LineBaud())
                                                               : DeviceLine::READ_ALL);
    switch (arrival.kind) {
        case Arrival::Kind::Data:
            m_hangupsInARow = 0;
            return Take(arrival.bytes);
        case Arrival::Kind::LineSettings:
            return ObserveLine();
        case Arrival::Kind::HangUp:
            return ReattachAfterHangUp();
        case Arrival::Kind::Nothing:
            break;
    }
    return Outcome::Serving;
}

Simulator::Outcome Simulator::Take(std::span<const char> bytes) {
    m_parts.recorders.bytes.Append(bytes);
    if (Pace(m_fromTool, bytes.size()) == Outcome::Stopped) {
        return Outcome::Stopped;
    }
    if (m_parts.loopback) {
        // Each byte comes back as it arrives: the way back adds no time of its own.
        bool whole = true;
        return Write({std::string(bytes.begin(), bytes.end())}, whole);
    }
    m_parts.transport.Feed(bytes);
    while (m_parts.line.IsOpen()) {
        const auto message = m_parts.transport.Next(m_parts.session.CurrentFraming());
        if (!message) {
            break;
        }
        if (message->kind == Message::Kind::Frame) {
            m_parts.recorders.frames.Append(message->bytes);
        }
        if (Apply(m_parts.session.Take(*message)) == Outcome::Stopped) {
            return Outcome::Stopped;
        }
    }
    return Outcome::Serving;
}

// Packet mode reports a change of settings before data that is still queued,
// and that data was written before the change: it is taken at the old speed.
// (Changes unread at once merge into one report, so bytes sent right after a
// change count at the old speed too; the tool always waits for an answer first.)
Simulator::Outcome Simulator::ObserveLine() {
    if (TakeQueuedData() == Outcome::Stopped) {
        return Outcome::Stopped;
    }
    if (!m_parts.line.IsOpen()) {
        return Outcome::Serving;
    }
    const Framing before = m_parts.session.CurrentFraming();
    const Outcome outcome = Apply(m_parts.session.LineSeen(m_parts.line.LineBaud()));
    if (before == Framing::Transfer && m_parts.session.CurrentFraming() == Framing::Console) {
        m_parts.transport.DropPartial();
    }
    return outcome;
}

Simulator::Outcome Simulator::TakeQueuedData() {
    bool stopped = false;
    m_parts.line.TakeQueued([this, &stopped](std::span<const char> bytes) {
        stopped = Take(bytes) == Outcome::Stopped;
        return !stopped;
    });
    return stopped ? Outcome::Stopped : Outcome::Serving;
}

Simulator::Outcome Simulator::ReattachAfterHangUp() {
    if (++m_hangupsInARow > MAX_HANGUPS_IN_A_ROW) {
        std::fprintf(stderr, "upssim: the pseudo-terminal keeps hanging up\n");
        return Outcome::Failed;
    }
    try {
        m_parts.line.Reattach();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "upssim: %s\n", e.what());
        return Outcome::Failed;
    }
    m_parts.session.HungUp();
    m_parts.transport.DropPartial();
    return Apply(m_parts.session.LineSeen(m_parts.line.LineBaud()));
}

Simulator::Outcome Simulator::Apply(const Reaction& reaction) {
    if (!reaction.event.empty()) {
        const std::string line = std::to_string(m_parts.session.LineBaud()) + ' ' + reaction.event + '\n';
        m_parts.recorders.speeds.Append(line);
    }
    if (reaction.vanish) {
        Vanish();
        return Outcome::Serving;
    }
    if (reaction.restart) {
        Restart(*reaction.restart);
        return Outcome::Serving;
    }
    if (reaction.stream) {
        m_stream.clear();
    }
    const bool streams = reaction.stream && !reaction.stream->empty();
    if (reaction.answers.empty() && !streams) {
        return Outcome::Serving;
    }
    const std::chrono::milliseconds pause = m_parts.delay + reaction.pause;
    if (pause.count() > 0 && m_parts.stop.WaitFor(pause)) {
        return Outcome::Stopped;
    }
    // The line stops taking bytes before the answer goes out, so that no
    // write the answer prompts can slip through first.
    if (reaction.stall) {
        m_parts.line.Stall();
    }
    // Every report of the reaction at once: the tool finds all of them
    // waiting once it has read the first, as from a device's queue.
    std::vector<std::string> writes;
    for (const std::string& answer : reaction.answers) {
        for (std::string& write : m_parts.transport.Frame(answer)) {
            writes.push_back(std::move(write));
        }
    }
    if (!writes.empty() && Deliver(writes) == Outcome::Stopped) {
        return Outcome::Stopped;
    }
    if (streams) {
        m_stream = *reaction.stream;
        m_streamAt = 0;
    }
    return Outcome::Serving;
}

bool Simulator::Streaming() const { return !m_stream.empty() && m_parts.line.IsOpen(); }

Simulator::Outcome Simulator::ContinueStream() {
    std::string piece;
    while (piece.size() < STREAM_PIECE) {
        piece += m_stream[m_streamAt];
        m_streamAt = (m_streamAt + 1) % m_stream.size();
    }
    return Deliver(m_parts.transport.Frame(piece));
}

Simulator::Outcome Simulator::Pace(LinePace& direction, std::size_t count) {
    if (!m_parts.linePace) {
        return Outcome::Serving;
    }
    // The rate the tool set last, also for bytes that came just before its change.
    const auto through = direction.Carry(count, m_parts.line.LineBaud());
    if (!through) {
        return Outcome::Serving;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*through - LinePace::Clock::now());
    return left.count() > 0 && m_parts.stop.WaitFor(left) ? Outcome::Stopped : Outcome::Serving;
}

Simulator::Outcome Simulator::Deliver(const std::vector<std::string>& pieces) {
    bool whole = true;
    if (!m_parts.linePace) {
        return Write(pieces, whole);
    }
    // At the line's pace each piece reaches the tool once the line has carried it.
    std::string joined;
    for (const std::string& piece : pieces) {
        joined += piece;
    }
    std::span<const char> bytes(joined);
    const std::size_t piece = LinePace::PieceBytes(m_parts.line.LineBaud());
    while (!bytes.empty() && whole) {
        const std::span<const char> next = bytes.first(std::min(piece, bytes.size()));
        if (Pace(m_toTool, next.size()) == Outcome::Stopped ||
            Write({std::string(next.begin(), next.end())}, whole) == Outcome::Stopped) {
            return Outcome::Stopped;
        }
        bytes = bytes.subspan(next.size());
    }
    return Outcome::Serving;
}

// Bytes the tool leaves unread for too long are dropped, as a full device
// queue drops them.
Simulator::Outcome Simulator::Write(const std::vector<std::string>& pieces, bool& whole) {
    whole = false;
    if (!m_parts.line.IsOpen()) {
        return Outcome::Serving;
    }
    const auto result = m_parts.line.Write(pieces, WRITE_STALL_LIMIT, m_parts.stop.Fd());
    using End = DeviceLine::WriteEnd;
    if (result.end == End::Stopped) {
        return Outcome::Stopped;
    }
    std::string bytes;
    for (const std::string& piece : pieces) {
        bytes += piece;
    }
    m_parts.recorders.sent.Append(std::span(bytes).first(bytes.size() - result.unwritten));
    whole = result.end == End::Written;
    if (!whole) {
        std::fprintf(stderr, "upssim: the tool does not take its input; %zu bytes dropped\n", result.unwritten);
    }
    return Outcome::Serving;
}

void Simulator::Vanish() {
    m_stream.clear();
    m_parts.line.Unplug();
}

void Simulator::Restart(std::chrono::milliseconds time) {
    m_stream.clear();
    m_parts.transport.DropPartial();
    m_parts.line.Unplug();
    m_backAt = Clock::now() + time;
}
