// Typed UPS commands over HID or RS232. The handler logs the command on the
// window thread; the exchange runs on a worker, and "Send Command" stays
// disabled until it is done.
#include "dialog/CTestDlg.h"
#include "base/ControlIds.h"
#include "dialog/DeviceSession.h"
#include "protocol/TypedCommandExchange.h"

namespace {

// How long a typed command waits for an exchange that another thread has on the link.
constexpr std::chrono::milliseconds LINK_PATIENCE{3000};
constexpr const char* LINK_BUSY_LINE = "The link is busy, the command was not sent";

}  // namespace

void CTestDlg::OnSendCommand() {
    if (!m_session->LinkOpen()) {
        AppendLog("Please open device first!");
        return;
    }
    UpdateData(true);
    AppendLog("Send UPS command");
    AppendLog(m_form.m_command);
    const std::string bytes = m_form.m_addCr != 0 ? m_form.m_command + '\r' : m_form.m_command;
    SetCommandPending(true);
    const LinkMode link = m_session->Mode();
    if (!m_commandJob.Start([this, link, bytes] { TypedCommandThread(link, bytes); })) {
        AppendLog(LINK_BUSY_LINE);  // the previous command is still being answered
    }
}

void CTestDlg::SendCommand(const std::string& text, bool addCr) {
    m_form.m_command = text;
    m_form.m_addCr = addCr ? 1 : 0;
    UpdateData(false);
    OnSendCommand();
}

void CTestDlg::TypedCommandThread(LinkMode link, const std::string& bytes) {
    {
        LinkLease::Guard lease = m_session->Lease().Acquire(LINK_PATIENCE);
        if (!lease) {
            AppendLog(LINK_BUSY_LINE);
        } else if (link == LINK_HID) {
            TypedCommandExchange exchange(m_events, m_closing);
            const bool sent = exchange.SendOverHid(m_hid, bytes);
            m_commandJob.Set(ReplyResult{sent, false, {}, exchange.SendFailure()});
            if (sent) {
                HidReceiveThread();
            }
        } else {
            m_serialCommand = bytes;
            SendCommandSerial();
        }
    }
    const ReplyResult reply = LastReply();
    if (reply.sent) {
        PostExchange(bytes, reply.answered, reply.text);
    }
    if (!reply.sent) {
        // Nothing went out, so nothing could be answered.
        PostResult("send", Outcome::Failed, "the command was not sent: " + reply.failure);
    } else if (!reply.answered && reply.hopeless) {
        PostResult("send", Outcome::Failed, reply.failure);
    } else if (!reply.answered) {
        PostResult("send", Outcome::NoAnswer, reply.failure.empty() ? "no reply line came in time" : reply.failure);
    } else if (IsRefusal(reply.text)) {
        PostResult("send", Outcome::Refused, "the UPS refused the command");
    } else {
        PostResult("send", Outcome::Succeeded);
    }
    SetCommandPending(false);
}

// Gathers one reply line over as many input reports as it takes.
void CTestDlg::HidReceiveThread() {
    TypedCommandExchange exchange(m_events, m_closing);
    const TypedReply reply = exchange.ReceiveOverHid(m_hid);
    m_commandJob.Set(ReplyResult{true, reply.answered, reply.text, reply.failure, reply.hopeless});
}

int CTestDlg::SendCommandSerial() {
    TypedCommandExchange exchange(m_events, m_closing);
    const TypedReply reply = exchange.ExchangeOverSerial(m_serial, m_serialCommand);
    m_commandJob.Set(ReplyResult{reply.sent, reply.answered, reply.text, reply.failure, false});
    return 1;
}

void CTestDlg::SetCommandPending(bool pending) {
    m_events.Post(Event::State(ctl::IDC_SEND_COMMAND, m_form.SetCommandPending(pending)));
}
