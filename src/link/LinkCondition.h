#pragma once

#include <atomic>
#include <mutex>

#include "base/Interrupter.h"
#include "link/LinkFault.h"

// What both links keep beside their device: the fault of the last failed
// read or write, and the interrupter that ends their waits, raised for a
// moment by Close and for good by a stop.
class LinkCondition {
public:
    void SetFault(LinkFault fault);
    LinkFault Fault() const;

    // Waits end now and from now on.
    void Stop();
    // Waits end until EndCut (a close takes the device while a worker waits on it).
    void CutWaits() { m_interrupter.Raise(); }
    void EndCut();
    int InterruptFd() const { return m_interrupter.Fd(); }

private:
    Interrupter m_interrupter;
    std::atomic<bool> m_stopped{false};
    mutable std::mutex m_faultMutex;
    LinkFault m_fault;
};
