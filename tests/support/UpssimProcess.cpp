/*
 * Starts the simulator and blocks until its first whole output line, which the tests then use to
 * reach it.
 */
#include "UpssimProcess.h"

#include <stdexcept>

UpssimProcess::UpssimProcess(const std::vector<std::string>& args, std::chrono::milliseconds startDeadline)
    : m_child(UPSSIM_PATH, args) {
    // Waiting for the newline keeps a half-written path from being taken.
    const auto hasLine = [](const std::string& out) { return out.find('\n') != std::string::npos; };
    if (!m_child.WaitForOutput(hasLine, startDeadline)) {
        m_child.Stop(STOP_DEADLINE);
        throw std::runtime_error("upssim: no first line within the start deadline: " + m_child.Stderr());
    }
    m_firstLine = m_child.Stdout().substr(0, m_child.Stdout().find('\n'));
}
