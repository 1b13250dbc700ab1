#include "dialog/CycleRun.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/FileRead.h"
#include "base/SystemError.h"
#include "dialog/AppText.h"
#include "base/ControlIds.h"
#include "dialog/DeviceSession.h"
#include "dialog/ExchangeReport.h"
#include "protocol/PresetExchange.h"

namespace {

constexpr std::chrono::milliseconds PAUSE_BEFORE_PRESET{300};
// The cycle waits its turn on the link for as long as a typed command keeps it.
constexpr std::chrono::hours CYCLE_LINK_PATIENCE{24};
// With nothing selected the cycle waits for its stop, looking again this often.
constexpr std::chrono::hours IDLE_WAIT{1};
constexpr const char* TEST_LOG_NAME = "UPSlog.txt";

std::string SlotText(const CommandSlot& slot) {
    return std::string(slot.text.data(), strnlen(slot.text.data(), slot.text.size()));
}

std::string UpToFirstCr(const std::string& text) { return text.substr(0, text.find('\r')); }

std::string TestLogWriteProblem(int error) {
    return std::string(TEST_LOG_NAME) + " could not be written: " + ErrnoText(error);
}

}  // namespace

CycleRun::CycleRun(DeviceSession& session, EventSink& events, const StopFlag& closing, const StopFlag& stop)
    : m_session(session), m_events(events), m_closing(closing), m_stop(stop) {}

CycleResult CycleRun::Run(const CycleRequest& request) {
    using namespace ctl;
    m_events.Line(LOG_SEPARATOR);
    SetStates({{IDC_BEGIN_AUTO_SEND, false}, {IDC_STOP_AUTO_SEND, true}, {IDC_CLOSE_DEVICE, false},
               {IDC_UPS_SELECT_FILE, false}, {IDC_USB_SELECT_FILE, false}, {IDC_UPS_UPDATE, false},
               {IDC_USB_UPDATE, false}});
    m_events.Line("Send UPS command in auto thread");
    CycleResult cycle;
    int error = 0;
    cycle.testLogCreated = m_testLog.Create(TEST_LOG_NAME, error);
    if (!cycle.testLogCreated) {
        m_events.Detail(FileErrorText(TEST_LOG_NAME, error) + "; the cycle logs to this list only");
    }
    ToTestLog(m_testLog.WriteBeginLine(request.clock()));
    Loop(request, cycle);
    m_events.Line("The auto send command thread Eixt!");
    CloseTestLog(request, cycle);
    SetStates({{IDC_BEGIN_AUTO_SEND, true}, {IDC_STOP_AUTO_SEND, false}, {IDC_UPS_UPDATE, false},
               {IDC_CLOSE_DEVICE, true}});
    m_events.Line(LOG_SEPARATOR);
    Judge(cycle);
    return cycle;
}

void CycleRun::SetStates(std::initializer_list<std::pair<int, bool>> states) {
    for (const auto& [id, enable] : states) {
        m_events.Post(StateEvent{id, enable});
    }
}

// The stop is looked at once before every slot, selected or not.
void CycleRun::Loop(const CycleRequest& request, CycleResult& cycle) {
    const auto& presets = request.presets;
    const bool anySelected =
        std::any_of(presets.begin(), presets.end(), [](const CommandSlot& slot) { return slot.enable == 1; });
    CycleResult round;
    auto roundStart = Clock::now();
    for (std::size_t i = 0; !m_stop.IsRequested(); i = (i + 1) % presets.size()) {
        if (!anySelected) {
            WaitForStop();  // nothing to send: no spinning through the table
            continue;
        }
        if (i == 0 && round.exchanges > 0) {
            EndRound(round);
            if (!WaitForNextRound(request.interval, roundStart)) {
                return;
            }
            round = {};
            roundStart = Clock::now();
        }
        if (presets[i].enable != 1) {
            continue;
        }
        // A stop pressed now still lets the next exchange happen; closing does not.
        if (!m_closing.SleepFor(PAUSE_BEFORE_PRESET) || !Exchange(presets[i], cycle, round)) {
            return;
        }
    }
}

bool CycleRun::Exchange(const CommandSlot& slot, CycleResult& cycle, CycleResult& round) {
    const std::string text = SlotText(slot);
    const LinkLease::Guard lease = m_session.Lease().Acquire(CYCLE_LINK_PATIENCE);
    if (!lease) {
        return false;  // the dialog is closing
    }
    // Logged once the link is the cycle's: a typed command that had it
    // first is logged whole, its reply included, before this line.
    m_events.Line(UpToFirstCr(text));
    PresetExchange exchange(m_events, [this](std::string_view bytes) { ToTestLog(m_testLog.Write(bytes)); });
    const PresetResult result =
        m_session.Mode() == LINK_HID ? exchange.OverHid(m_session.Hid(), text) : exchange.OverSerial(m_session.Serial(), text);
    if (result.sent) {
        PostExchange(m_events, text, result.answered, result.answer);
    }
    // An exchange that closing cut short says nothing about the device; one
    // whose command could not be written does: it was not sent.
    if (!m_closing.IsRequested()) {
        if (result.fault.kind == LinkFault::Kind::Gone && !cycle.gone) {
            cycle.gone = result.fault;
        }
        for (CycleResult* count : {&cycle, &round}) {
            ++count->exchanges;
            count->sent += result.sent ? 1 : 0;
            count->answered += result.answered ? 1 : 0;
        }
    }
    // A device that went away answers nothing more: the cycle ends there.
    const LinkFault fault = m_session.Mode() == LINK_HID ? m_session.Hid().LastFault() : m_session.Serial().LastFault();
    if (!result.answered && fault.kind == LinkFault::Kind::Gone && !m_closing.IsRequested()) {
        m_gone = fault;
        return false;
    }
    return true;
}

void CycleRun::EndRound(const CycleResult& round) {
    if (round.sent == 0) {
        m_events.Post(OperationResult{Operation::CycleRound, Outcome::Failed, "no command of the round could be sent"});
    } else if (round.answered == 0) {
        m_events.Post(OperationResult{Operation::CycleRound, Outcome::NoAnswer, "no command of the round got a reply"});
    } else {
        m_events.Post(OperationResult{Operation::CycleRound, Outcome::Succeeded, {}});
    }
}

// With an interval, each round begins that long after the one before (at
// once when a round took longer); a stop ends the wait.
bool CycleRun::WaitForNextRound(std::chrono::milliseconds interval, Clock::time_point roundStart) {
    if (interval > std::chrono::milliseconds::zero()) {
        m_stop.WaitUntil(roundStart + interval, [this] { return m_closing.IsRequested(); });
    }
    return !m_stop.IsRequested() && !m_closing.IsRequested();
}

void CycleRun::WaitForStop() {
    m_stop.WaitUntil(Clock::now() + IDLE_WAIT, [this] { return m_closing.IsRequested(); });
}

void CycleRun::ToTestLog(bool written) {
    if (!written && m_testLog.IsOpen() && !m_toldWriteFailure) {
        m_toldWriteFailure = true;
        m_events.Detail(TestLogWriteProblem(m_testLog.Error()) + "; the cycle goes on without it");
    }
}

void CycleRun::CloseTestLog(const CycleRequest& request, CycleResult& cycle) {
    ToTestLog(m_testLog.WriteFinishLine(request.clock()));
    const bool wasOpen = m_testLog.IsOpen();
    cycle.testLogWhole = m_testLog.Close() && cycle.testLogCreated;
    if (wasOpen && !cycle.testLogWhole && !m_toldWriteFailure) {
        m_events.Detail(TestLogWriteProblem(m_testLog.Error()));
    }
}

void CycleRun::Judge(CycleResult& cycle) const {
    cycle.outcome = Outcome::Failed;
    if (cycle.gone) {
        // Whatever was answered before, the unit is not there any more.
        cycle.reason = cycle.gone->Describe() + " during the cycle";
    } else if (!cycle.testLogCreated) {
        cycle.reason = "UPSlog.txt could not be created";
    } else if (!cycle.testLogWhole) {
        cycle.reason = TestLogWriteProblem(m_testLog.Error());
    } else if (cycle.exchanges > 0 && cycle.sent == 0) {
        // None went out, so none could be answered.
        cycle.reason = "no command of the cycle could be sent";
    } else if (m_gone) {
        cycle.outcome = cycle.answered == 0 ? Outcome::NoAnswer : Outcome::Failed;
        cycle.reason = m_gone->Describe() + "; the cycle stopped";
    } else if (cycle.exchanges > 0 && cycle.answered == 0) {
        cycle.outcome = Outcome::NoAnswer;
        cycle.reason = "no command of the cycle got a reply";
    } else {
        cycle.outcome = Outcome::Succeeded;
    }
}
