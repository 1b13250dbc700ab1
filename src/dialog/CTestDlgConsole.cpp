// Typed UPS commands over HID or RS232. The handler logs the command on the
// window thread; the exchange (CommandExchangeRun) runs on the command job's
// worker, and "Send Command" stays disabled until it is done.
#include "dialog/CTestDlg.h"
#include "dialog/CommandExchangeRun.h"
#include "dialog/DeviceSession.h"

namespace {

constexpr const char* LINK_BUSY_LINE = "The link is busy, the command was not sent";

}  // namespace

void CTestDlg::OnSendCommand() {
    if (!m_session->LinkOpen()) {
        AppendLog("Please open device first!");
        return;
    }
    UpdateData(true);
    SendCommand({m_form.m_command, m_form.m_addCr != 0});
}

void CTestDlg::SendCommand(const SendRequest& request) {
    if (!m_session->LinkOpen()) {
        AppendLog("Please open device first!");
        return;
    }
    AppendLog("Send UPS command");
    AppendLog(request.text);
    m_states.CommandPending();
    const bool started = m_commandJob.Start(
        [this, request] { return CommandExchangeRun(*m_session, m_states, m_closing).Run(request); },
        [this](const ReplyResult& reply) { PostResult(Operation::Send, reply.outcome, reply.reason); });
    if (!started) {
        AppendLog(LINK_BUSY_LINE);  // the previous command is still being answered
    }
}
