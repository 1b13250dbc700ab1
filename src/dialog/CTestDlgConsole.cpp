// Typed UPS commands over HID or RS232. The handler logs the command on the
// window thread when the link is free, else the worker does once the link is
// its own; the exchange (CommandExchangeRun) runs on the command job's
// worker, and "Send Command" stays disabled until it is done.
#include <chrono>
#include <memory>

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
    // A free link is taken here, without waiting, and the command shows at
    // once; one that an exchange of the cycle has is waited for on the
    // worker, which logs the command when its turn comes.
    auto lease = std::make_shared<LinkLease::Guard>(m_session->Lease().Acquire(std::chrono::milliseconds::zero()));
    if (*lease) {
        CommandExchangeRun::LogCommand(m_states, request);
    }
    m_states.CommandPending();
    const bool started = m_commandJob.Start(
        [this, request, lease] {
            return CommandExchangeRun(*m_session, m_states, m_closing).Run(request, std::move(*lease));
        },
        [this](const ReplyResult& reply) { PostResult(Operation::Send, reply.outcome, reply.reason); });
    if (!started) {
        if (!*lease) {
            CommandExchangeRun::LogCommand(m_states, request);
        }
        lease->Release();
        AppendLog(LINK_BUSY_LINE);  // the previous command is still being answered
    }
}
