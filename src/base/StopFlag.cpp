/*
 * Sleepers check the flag and begin to wait under one mutex, so a request cannot slip in between.
 */
#include "base/StopFlag.h"

void StopFlag::Request() {
    {
        std::lock_guard lock(m_mutex);
        m_requested = true;
    }
    m_changed.notify_all();
}

void StopFlag::Reset() {
    std::lock_guard lock(m_mutex);
    m_requested = false;
}

bool StopFlag::SleepFor(std::chrono::milliseconds pause) const {
    std::unique_lock lock(m_mutex);
    return !m_changed.wait_for(lock, pause, [this] { return m_requested.load(); });
}

// Taking the lock lets a sleeper that is just checking its condition start waiting before the
// notification.
void StopFlag::Wake() const {
    { std::lock_guard lock(m_mutex); }
    m_changed.notify_all();
}
