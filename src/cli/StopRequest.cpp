/*
 * Latches a stop: m_requested and m_waitEnded are never cleared, so a request or an ended wait
 * that comes before WaitFor still makes it return at once. The action runs with the mutex held, so
 * it must not call back into this object, and SetAction cannot return while an earlier action is
 * still running.
 */
#include "cli/StopRequest.h"

void StopRequest::Request(const std::string& reason) {
    std::lock_guard lock(m_mutex);
    if (!m_requested) {
        m_reason = reason;
    }
    m_requested = true;
    if (m_action) {
        m_action();
    }
    m_changed.notify_all();
}

void StopRequest::SetAction(std::function<void()> action) {
    std::lock_guard lock(m_mutex);
    m_action = std::move(action);
    if (m_requested && m_action) {
        m_action();
    }
}

bool StopRequest::Requested() const {
    std::lock_guard lock(m_mutex);
    return m_requested;
}

std::string StopRequest::Reason() const {
    std::lock_guard lock(m_mutex);
    return m_reason;
}

bool StopRequest::WaitFor(std::chrono::duration<double> time) {
    std::unique_lock lock(m_mutex);
    // wait_for takes the duration on the steady clock; 30 days fit it well.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::milliseconds>(time);
    // The predicate also covers spurious wake-ups.
    m_changed.wait_until(lock, deadline, [this] { return m_requested || m_waitEnded; });
    return m_requested;
}

void StopRequest::EndWait() {
    std::lock_guard lock(m_mutex);
    m_waitEnded = true;
    m_changed.notify_all();
}
