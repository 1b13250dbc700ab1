#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <string>

#include "Recording.h"

namespace devsim {
class PseudoTerminal;
}
class StopSignal;

// Plays the device's side of a recording back to the tool: it expects the
// bytes the tool sent in the recording, in order, and answers each transfer
// with the bytes the recorded device sent after it, at the recorded pace
// (the time between a transfer and the answer as recorded) or at once.
// Bytes that differ from the recording end the play: the first difference
// is named on standard error (its line in the recording, what was expected
// and what came), and nothing more is answered. So is a stop that comes
// before the tool sent all the recording holds.
class ReplayPlayer {
public:
    static constexpr int EXIT_DIFFERS = 3;

    ReplayPlayer(const Recording& recording, devsim::PseudoTerminal& terminal, const StopSignal& stop, bool fullSpeed);

    // Plays until SIGTERM or SIGINT; 0 when the tool sent what the recording
    // holds, EXIT_DIFFERS when it did not, 1 when the line failed.
    int Run();

private:
    using Clock = std::chrono::steady_clock;
    using Record = Recording::Record;

    // Takes what the tool sent, byte by byte; false once it differs.
    bool Take(std::span<const char> bytes);
    // Sends the device's records that are due; when the next one is not, the
    // time it is due (nothing: a transfer out, or a rate the line has not
    // taken yet, comes first). `catchUp` sends them whatever their time.
    std::optional<Clock::time_point> SendDue(bool catchUp);
    // Takes what the tool sent that is still waiting on the line.
    void TakeWaiting();
    void Differs(const std::string& what);
    std::string Shown(const std::string& bytes) const;
    bool Finish();

    const Recording& m_recording;
    devsim::PseudoTerminal& m_terminal;
    const StopSignal& m_stop;
    bool m_fullSpeed;
    std::size_t m_next = 0;     // the next record to expect or send
    std::size_t m_matched = 0;  // bytes of the next record (a transfer out) already matched
    std::string m_received;     // those bytes
    // When the last transfer out was complete, and its time in the recording.
    Clock::time_point m_anchor = Clock::now();
    double m_anchorT = 0;
    bool m_differs = false;
    int m_hangupsInARow = 0;
};
