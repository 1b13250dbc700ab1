/*
 * Keeps a link's last fault under a mutex, so one thread can set it while another takes a copy.
 */
#include "link/LinkCondition.h"

void LinkCondition::SetFault(LinkFault fault) {
    std::lock_guard lock(m_faultMutex);
    m_fault = fault;
}

LinkFault LinkCondition::Fault() const {
    std::lock_guard lock(m_faultMutex);
    return m_fault;
}

void LinkCondition::Stop() {
    m_stopped = true;
    m_interrupter.Raise();
}

void LinkCondition::EndCut() {
    if (!m_stopped) {
        m_interrupter.Clear();
    }
}
