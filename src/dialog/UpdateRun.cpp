#include "dialog/UpdateRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include "base/FileRead.h"
#include "dialog/AppText.h"
#include "dialog/DeviceSession.h"
#include "dialog/ModalPrompt.h"
#include "firmware/TransferProfile.h"
#include "protocol/TransferCatalog.h"
#include "protocol/TransferEngine.h"
#include "protocol/TransferRun.h"

namespace {

// How long the end of a transfer waits to give the link back as the console finds it.
constexpr std::chrono::milliseconds FINISH_PATIENCE{10000};
constexpr const char* LINK_BUSY_LINE = "The link is busy, the update was not started";
constexpr const char* STOPPED_LINE = "The update was stopped before its end";
constexpr const char* UPDATE_IMAGE_NAME = "tmp.bin";
// Far above any image a 64 KiB device takes, in any row size.
constexpr std::size_t UPDATE_IMAGE_LIMIT = 1024 * 1024;
constexpr const char* FALLBACK_REASON = "the transfer did not reach its end";

// A question that did not go out was not left unanswered.
Outcome OutcomeOf(const ReadinessAnswer& answer) {
    switch (answer.kind) {
        case ReadinessAnswer::Kind::NotReady:
            return Outcome::Refused;
        case ReadinessAnswer::Kind::WriteFailed:
            return Outcome::Failed;
        default:
            break;
    }
    return Outcome::NoAnswer;
}

// The window's tick box "Check Version" asks for the check with no setting
// of a front end's own; the command line's --verify brings one, and gives the
// check's verdict in its own way.
bool AskedByTheTickBox(const UpdateRequest& request) { return request.checkVersion && !request.versionCheck.verify; }

// The caption of the readiness failure's box.
std::string NotReadyCaption(const TransferProfile& transfer) {
    return transfer.readiness.notReadyCaption != nullptr ? transfer.readiness.notReadyCaption : APP_CAPTION;
}

}  // namespace

UpdateRun::UpdateRun(DeviceSession& session, EventSink& events, ModalPrompt& prompt, TransferControl control,
                     Keep keep)
    : m_session(session), m_events(events), m_prompt(prompt), m_control(control), m_keep(std::move(keep)) {}

UpdateRun::~UpdateRun() = default;

TransferResult UpdateRun::Run(const UpdateRequest& request) {
    m_request = request;
    m_transfer = request.transfer;
    m_lease = m_session.Lease().Acquire(LinkLease::OPERATION_PATIENCE);
    if (!m_lease) {
        m_events.Line(LINK_BUSY_LINE);
        NotStarted(Outcome::Failed, "another exchange kept the link");
        return m_result;
    }
    m_engine = m_request.transfers->Make(*m_transfer, TransferParts{m_session.Hid(), m_session.Serial(), m_events,
                                                                   m_control, m_request.model, m_session.ComPort()});
    if (!Allowed()) {
        m_lease.Release();
        return m_result;
    }
    if (m_transfer->checksVersion && m_request.checkVersion) {
        m_versions.emplace(m_session, m_events, m_control.abort, m_request.versionCheck);
        m_versions->Before(m_result);
        Kept();
    }
    if (m_transfer->link == LINK_SERIAL ? SerialReady() : HidReady()) {
        Transfer();
    }
    m_lease.Release();
    m_engine.reset();
    return m_result;
}

void UpdateRun::Kept() {
    if (m_keep) {
        m_keep(m_result);
    }
}

// What would make a claimed success untrue is refused before the device is
// even asked: nothing is sent then.
bool UpdateRun::Allowed() {
    if (m_control.abort.IsRequested()) {
        m_events.Line(STOPPED_LINE);
        NotStarted(Outcome::Failed, "the update was stopped before it began");
        return false;
    }
    if (m_transfer->link == LINK_HID) {
        const int dataBytes = m_session.Hid().OutputReportByteLength() - 1;
        if (dataBytes < m_transfer->frame.size) {
            return Refuse("The device's output reports cannot carry a firmware frame; nothing was sent",
                          "its output reports carry " + std::to_string(std::max(dataBytes, 0)) +
                              " data bytes, a frame has " + std::to_string(m_transfer->frame.size));
        }
        if (m_session.Hid().InputReportByteLength() < 2) {
            return Refuse("The device's input reports cannot carry an answer; nothing was sent",
                          "its input reports carry no data bytes, and every frame needs an answer");
        }
    }
    int error = 0;
    const std::optional<std::string> image = ReadRegularFile(UPDATE_IMAGE_NAME, UPDATE_IMAGE_LIMIT, error);
    if (!image || image->empty()) {
        return true;  // the transfer reports a missing image in its own words
    }
    m_image.assign(image->begin(), image->end());
    m_imageLoaded = true;
    if (m_request.preparedImage && !m_request.preparedImage->Is(*image)) {
        return Refuse("tmp.bin changed since it was prepared; nothing was sent",
                      "prepare the firmware file again to send it");
    }
    if (!TransferRun::SendsAnyFrame(*m_engine, m_image)) {
        return Refuse("The image holds no record that this update would send; nothing was sent",
                      "every record lies in the protected section or past where this model stops");
    }
    return true;
}

bool UpdateRun::Refuse(const std::string& line, const std::string& detail) {
    m_events.Line(line);
    m_events.Detail(detail);
    NotStarted(Outcome::Failed, line);
    return false;
}

// The answer of this check alone decides: what an earlier, aborted update
// left never does.
bool UpdateRun::HidReady() {
    const TransferProfile::Readiness& readiness = m_transfer->readiness;
    const ReadinessAnswer answer = ReadinessCheck::OverHid(m_session.Hid(), readiness.command);
    if (!answer.Ready()) {
        m_lease.Release();
        m_events.Line(readiness.notReadyLine);
        m_events.Detail(answer.Detail());
        ShowBox(m_events, m_prompt, readiness.notReadyBox, NotReadyCaption(*m_transfer), answer.Detail());
        NotStarted(OutcomeOf(answer), answer.Detail());
        return false;
    }
    m_events.Line(readiness.readyLine);
    SetStates({{m_transfer->panel.updateButton, false}, {m_transfer->panel.selectButton, false}});
    return true;
}

bool UpdateRun::SerialReady() {
    const ReadinessAnswer answer = CheckSerialUpdateReady();
    m_events.Line(answer.Ready() ? m_transfer->readiness.startedLine : m_transfer->readiness.faultLine);
    if (!answer.Ready()) {
        NotStarted(OutcomeOf(answer), answer.Detail());
    }
    return answer.Ready();
}

ReadinessAnswer UpdateRun::CheckSerialUpdateReady() {
    const TransferProfile::Readiness& readiness = m_transfer->readiness;
    const ReadinessAnswer answer =
        ReadinessCheck::OverSerial(m_session.Serial(), m_session.ComPort(), readiness.command);
    if (!answer.Ready()) {
        m_lease.Release();
        // Silence, an echo and a question the line did not take all point at the cable.
        if (answer.kind != ReadinessAnswer::Kind::NotReady) {
            m_events.Line(readiness.unreachableLine);
        }
        m_events.Line(readiness.notReadyLine);
        m_events.Detail(answer.Detail());
        ShowBox(m_events, m_prompt, readiness.notReadyBox, NotReadyCaption(*m_transfer), answer.Detail());
        return answer;
    }
    m_events.Line(readiness.readyLine);
    SetStates({{m_transfer->panel.updateButton, false}, {m_transfer->panel.selectButton, false}});
    return answer;
}

void UpdateRun::NotStarted(Outcome outcome, const std::string& reason) {
    m_result.outcome = outcome;
    m_result.reason = reason;
    Kept();
}

int UpdateRun::LoadUpdateImage() const {
    if (!m_imageLoaded || (m_session.Mode() != LINK_HID && m_session.Mode() != LINK_SERIAL)) {
        return -1;
    }
    return static_cast<int>(m_image.size());
}

void UpdateRun::Transfer() {
    if (!BeginTransfer()) {
        return;
    }
    const std::uint64_t mark = m_events.Mark();
    TransferRun run(*m_engine, m_events, m_control,
                    [this, &run](int percent) { ShowPercent(percent, {run.FramesSent(), run.FramesToSend()}); });
    const bool succeeded = run.Run(m_image);
    m_result.framesSent = m_engine->Sent().Count();
    m_result.sentCrc32 = m_engine->Sent().Crc();
    Kept();
    EndTransfer(succeeded, m_engine->Closing(succeeded),
                TransferEnd{run.Cancelled(), m_events.Since(mark), {run.FramesSent(), run.FramesToSend()}});
    // The closing report handed the link back for its box.
    m_lease = m_session.Lease().Acquire(FINISH_PATIENCE);
    m_engine->Finish();
}

// Loads the image and sets the start states; false (after the load error
// line) when there is nothing to send.
bool UpdateRun::BeginTransfer() {
    m_events.Line(LOG_SEPARATOR);
    if (LoadUpdateImage() == -1) {
        m_events.Line(m_transfer->texts.mapError);
        NotStarted(Outcome::Failed, "tmp.bin could not be loaded");
        return false;
    }
    m_events.Line(m_transfer->texts.mapOk);
    ShowPercent(0, FrameCount{});
    SetStates(m_transfer->panel.startStates);
    return true;
}

void UpdateRun::ShowPercent(int percent, FrameCount frames) {
    char text[32];
    std::snprintf(text, sizeof text, "%d %%", percent);
    m_percentText = text;
    m_events.Post(ProgressEvent{m_transfer->panel.progressBar, m_transfer->panel.percentField, percent, m_percentText,
                                frames.sent, frames.toSend});
}

void UpdateRun::SetStates(const std::vector<std::pair<int, bool>>& states) {
    for (const auto& [id, enable] : states) {
        m_events.Post(StateEvent{id, enable});
    }
}

// The closing report, then the end states. The link is handed back before
// the box, which waits for the user.
void UpdateRun::EndTransfer(bool succeeded, const ClosingReport& report, const TransferEnd& end) {
    // A cancelled update did not finish: its line says what it did.
    m_events.Line((end.cancelled ? "Update cancelled at " : "Update finished ") + m_percentText + "!");
    m_events.Line(report.line);
    // The versions join the closing report before its box; the unit answers
    // as the console finds it once it has restarted.
    OperationResult checked{Operation::Update, succeeded ? Outcome::Succeeded : Outcome::Failed,
                            succeeded ? "" : FailureReason(end)};
    if (succeeded && m_versions) {
        m_engine->Finish();
        checked = m_versions->After(m_result);
    }
    m_result.started = true;
    m_result.succeeded = succeeded;
    m_result.outcome = checked.outcome;
    m_result.closingLine = report.line;
    m_result.reason = checked.reason;
    Kept();
    m_lease.Release();
    // The transfer's box tells the transfer's result; a failed check, when
    // the window asked for it, is a box of its own after it, the reason under it.
    const bool checkFailureBox = m_versions && AskedByTheTickBox(m_request) && succeeded &&
                                 checked.outcome != Outcome::Succeeded && !m_control.abort.IsRequested();
    ShowBox(m_events, m_prompt, report.box, APP_CAPTION, checkFailureBox ? std::string() : checked.reason);
    if (checkFailureBox) {
        ShowBox(m_events, m_prompt, FirmwareVersionCheck::FailureBoxText(m_result), APP_CAPTION, checked.reason);
    }
    m_events.Post(ProgressEvent{m_transfer->panel.progressBar, m_transfer->panel.percentField, 0, "",
                                end.frames.sent, end.frames.toSend});
    SetStates(m_transfer->panel.endStates);
    m_events.Line(LOG_SEPARATOR);
}

std::string UpdateRun::FailureReason(const TransferEnd& end) const {
    std::string reason;
    if (end.cancelled) {
        reason = "cancelled at " + m_percentText + " (" + std::to_string(end.frames.sent) + " of " +
                 std::to_string(end.frames.toSend) +
                 " frames sent); the unit holds part of the new firmware until it is updated again";
    }
    if (!end.details.empty()) {
        reason += (reason.empty() ? "" : "; ") + end.details;
    }
    return reason.empty() ? FALLBACK_REASON : reason;
}
