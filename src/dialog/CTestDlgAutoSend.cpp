// The automatic command cycle and its test log UPSlog.txt.
#include <algorithm>
#include <cstring>
#include <optional>

#include "base/FileRead.h"
#include "base/SystemError.h"
#include "dialog/AppText.h"
#include "dialog/CTestDlg.h"
#include "base/ControlIds.h"
#include "dialog/DeviceSession.h"
#include "protocol/PresetExchange.h"

namespace {

constexpr std::chrono::milliseconds PAUSE_BEFORE_PRESET{300};
// The cycle waits its turn on the link for as long as a typed command keeps it.
constexpr std::chrono::hours CYCLE_LINK_PATIENCE{24};
constexpr const char* TEST_LOG_NAME = "UPSlog.txt";

std::string SlotText(const CommandSlot& slot) {
    return std::string(slot.text.data(), strnlen(slot.text.data(), slot.text.size()));
}

std::string UpToFirstCr(const std::string& text) { return text.substr(0, text.find('\r')); }

std::string TestLogWriteProblem(int error) {
    return std::string(TEST_LOG_NAME) + " could not be written: " + ErrnoText(error);
}

}  // namespace

void CTestDlg::OnBeginAutoSend() {
    if (!m_session->LinkOpen()) {
        AppendLog("Please open device first!");
        return;
    }
    if (m_cycleJob.Running()) {
        AppendLog("The auto send command thread is already running");
        return;
    }
    if (m_batteryTestJob.Running()) {
        m_events.Detail(
            "no automatic cycle: a battery test is running: the cycle's commands would mix with its readings");
        return;
    }
    PrepareAutoSend();
    m_autoSendStop = false;
    if (m_session->Mode() == LINK_HID) {
        m_cycleJob.Start([this] { HidAutoSendThread(); });
    } else {
        m_cycleJob.Start([this] { SerialAutoSendThread(); });
    }
}

void CTestDlg::BeginCycle(const std::optional<std::vector<std::string>>& selection) {
    if (selection) {
        m_form.SelectPresets(*selection);
        UpdateData(false);
    }
    OnBeginAutoSend();
}

void CTestDlg::PrepareAutoSend() {
    UpdateData(true);
    AppendLog("Begin Auto Send UPS command");
    const auto checks = m_form.PresetValues();
    for (std::size_t i = 0; i < m_presets.size(); ++i) {
        m_presets[i].enable = checks[i] == 1 ? 1 : 0;
    }
}

void CTestDlg::OnStopAutoSend() {
    AppendLog("Stop auto send UPS command");
    // The handler's own states first: a cycle woken at once must not post
    // its end states before them.
    EnableControl(ctl::IDC_UPS_SELECT_FILE, true);
    EnableControl(ctl::IDC_USB_SELECT_FILE, true);
    m_autoSendStop = true;
    m_closing.Wake();
}

void CTestDlg::HidAutoSendThread() { RunCycle(LINK_HID); }

void CTestDlg::SerialAutoSendThread() { RunCycle(LINK_SERIAL); }

// What both cycle routines run; they differ only in how one command is exchanged.
void CTestDlg::RunCycle(LinkMode link) {
    using namespace ctl;
    AppendLog(LOG_SEPARATOR);
    for (auto [id, enable] : {std::pair{IDC_BEGIN_AUTO_SEND, false}, {IDC_STOP_AUTO_SEND, true},
                              {IDC_CLOSE_DEVICE, false}, {IDC_UPS_SELECT_FILE, false},
                              {IDC_USB_SELECT_FILE, false}, {IDC_UPS_UPDATE, false}, {IDC_USB_UPDATE, false}}) {
        EnableControl(id, enable);
    }
    AppendLog("Send UPS command in auto thread");
    CycleResult cycle;
    int error = 0;
    cycle.testLogCreated = m_logFile.Create(TEST_LOG_NAME, error);
    if (!cycle.testLogCreated) {
        m_events.Detail(FileErrorText(TEST_LOG_NAME, error) + "; the cycle logs to this list only");
    }
    // The cycle goes on without its file; the first piece that does not go in says so.
    bool toldWriteFailure = false;
    const auto toTestLog = [this, &toldWriteFailure](bool written) {
        if (!written && m_logFile.IsOpen() && !toldWriteFailure) {
            toldWriteFailure = true;
            m_events.Detail(TestLogWriteProblem(m_logFile.Error()) + "; the cycle goes on without it");
        }
    };
    toTestLog(m_logFile.WriteBeginLine(m_clock()));

    PresetExchange exchange(m_events, [this, &toTestLog](std::string_view bytes) { toTestLog(m_logFile.Write(bytes)); });
    const bool anySelected = std::any_of(m_presets.begin(), m_presets.end(),
                                         [](const CommandSlot& slot) { return slot.enable == 1; });
    CycleResult round;
    // Why the device answers nothing more, when it went away.
    std::optional<LinkFault> gone;
    auto roundStart = std::chrono::steady_clock::now();
    for (std::size_t i = 0; !m_autoSendStop; i = (i + 1) % m_presets.size()) {
        if (!anySelected) {
            WaitForStop();  // nothing to send: no spinning through the table
            continue;
        }
        if (i == 0 && round.exchanges > 0) {
            EndRound(round);
            if (!WaitForNextRound(roundStart)) {
                break;
            }
            round = {};
            roundStart = std::chrono::steady_clock::now();
        }
        const CommandSlot& slot = m_presets[i];
        if (slot.enable != 1) {
            continue;
        }
        if (!PauseBeforePreset()) {
            break;
        }
        const std::string text = SlotText(slot);
        AppendLog(UpToFirstCr(text));
        const LinkLease::Guard lease = m_session->Lease().Acquire(CYCLE_LINK_PATIENCE);
        if (!lease) {
            break;  // the dialog is closing
        }
        const PresetResult result =
            link == LINK_HID ? exchange.OverHid(m_hid, text) : exchange.OverSerial(m_serial, text);
        if (result.sent) {
            PostExchange(text, result.answered, result.answer);
        }
        if (link == LINK_SERIAL && result.answered) {
            m_serialReply = result.answer;
        }
        // An exchange that a stop cut short says nothing about the device;
        // one whose command could not be written does: it was not sent.
        if (!m_closing.IsRequested()) {
            for (CycleResult* count : {&cycle, &round}) {
                ++count->exchanges;
                count->sent += result.sent ? 1 : 0;
                count->answered += result.answered ? 1 : 0;
            }
        }
        // A device that went away answers nothing more: the cycle ends there.
        const LinkFault fault = link == LINK_HID ? m_hid.LastFault() : m_serial.LastFault();
        if (!result.answered && fault.kind == LinkFault::Kind::Gone && !m_closing.IsRequested()) {
            gone = fault;
            break;
        }
    }

    AppendLog("The auto send command thread Eixt!");
    toTestLog(m_logFile.WriteFinishLine(m_clock()));
    const bool wasOpen = m_logFile.IsOpen();
    cycle.testLogWhole = m_logFile.Close() && cycle.testLogCreated;
    if (wasOpen && !cycle.testLogWhole && !toldWriteFailure) {
        m_events.Detail(TestLogWriteProblem(m_logFile.Error()));
    }
    for (auto [id, enable] : {std::pair{IDC_BEGIN_AUTO_SEND, true}, {IDC_STOP_AUTO_SEND, false},
                              {IDC_UPS_UPDATE, false}, {IDC_CLOSE_DEVICE, true}}) {
        EnableControl(id, enable);
    }
    AppendLog(LOG_SEPARATOR);
    m_cycleJob.Set(cycle);
    if (!cycle.testLogCreated) {
        PostResult("cycle", Outcome::Failed, "UPSlog.txt could not be created");
    } else if (!cycle.testLogWhole) {
        PostResult("cycle", Outcome::Failed, TestLogWriteProblem(m_logFile.Error()));
    } else if (cycle.exchanges > 0 && cycle.sent == 0) {
        // None went out, so none could be answered.
        PostResult("cycle", Outcome::Failed, "no command of the cycle could be sent");
    } else if (gone) {
        PostResult("cycle", cycle.answered == 0 ? Outcome::NoAnswer : Outcome::Failed,
                   gone->Describe() + "; the cycle stopped");
    } else if (cycle.exchanges > 0 && cycle.answered == 0) {
        PostResult("cycle", Outcome::NoAnswer, "no command of the cycle got a reply");
    } else {
        PostResult("cycle", Outcome::Succeeded);
    }
}

void CTestDlg::EndRound(const CycleResult& round) {
    if (round.sent == 0) {
        PostResult(CYCLE_ROUND, Outcome::Failed, "no command of the round could be sent");
    } else if (round.answered == 0) {
        PostResult(CYCLE_ROUND, Outcome::NoAnswer, "no command of the round got a reply");
    } else {
        PostResult(CYCLE_ROUND, Outcome::Succeeded);
    }
}

// With an interval, each round begins that long after the one before (at
// once when a round took longer); a stop ends the wait.
bool CTestDlg::WaitForNextRound(std::chrono::steady_clock::time_point roundStart) {
    if (m_cycleJob.interval > std::chrono::milliseconds::zero()) {
        m_closing.WaitUntil(roundStart + m_cycleJob.interval, [this] { return m_autoSendStop.load(); });
    }
    return !m_autoSendStop && !m_closing.IsRequested();
}

// A stop pressed now still lets the next exchange happen; closing does not.
bool CTestDlg::PauseBeforePreset() { return m_closing.SleepFor(PAUSE_BEFORE_PRESET); }

void CTestDlg::WaitForStop() {
    m_closing.WaitUntil(std::chrono::steady_clock::now() + std::chrono::hours(1),
                        [this] { return m_autoSendStop.load(); });
}
