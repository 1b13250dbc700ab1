#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "base/Event.h"
#include "base/StopFlag.h"
#include "dialog/CycleRequest.h"
#include "dialog/DialogResults.h"
#include "dialog/TestLogFile.h"
#include "link/LinkFault.h"

class DeviceSession;

// The automatic command cycle as one run: the selected presets again and
// again over the session's link, each command and answer to the log and to
// the test log UPSlog.txt (in the working folder), framed by the start and
// finish times, until "Stop Auto Send". It takes the link for one exchange
// at a time, so that a typed command gets its turn, and posts the states of
// the controls the cycle drives and the result of each round ("cycle round").
class CycleRun {
public:
    // `stop` is "Stop Auto Send": taken after the exchange under way (a pause
    // before a preset goes on to its exchange). `closing` ends the cycle at
    // once, cutting every pause and wait short.
    CycleRun(DeviceSession& session, EventSink& events, const StopFlag& closing, const StopFlag& stop);

    // On the caller's thread (the cycle job's worker).
    CycleResult Run(const CycleRequest& request);

private:
    using Clock = std::chrono::steady_clock;

    void SetStates(std::initializer_list<std::pair<int, bool>> states);
    void Loop(const CycleRequest& request, CycleResult& cycle);
    // The exchange of one preset; false when the cycle ends instead (the
    // dialog is closing, or the device went away).
    bool Exchange(const CommandSlot& slot, CycleResult& cycle, CycleResult& round);
    void EndRound(const CycleResult& round);
    // False when the cycle is to stop instead.
    bool WaitForNextRound(std::chrono::milliseconds interval, Clock::time_point roundStart);
    void WaitForStop();
    // Writes to the test log; the first piece that does not go in is told.
    void ToTestLog(bool written);
    void CloseTestLog(const CycleRequest& request, CycleResult& cycle);
    void Judge(CycleResult& cycle) const;

    DeviceSession& m_session;
    EventSink& m_events;
    const StopFlag& m_closing;
    const StopFlag& m_stop;
    TestLogFile m_testLog;
    bool m_toldWriteFailure = false;
    // Why the device answers nothing more, when it went away.
    std::optional<LinkFault> m_gone;
};
