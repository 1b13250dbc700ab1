/*
 * A flag under a mutex says whether the link is out: Acquire sets it and returns a Guard pointing
 * here, whose release clears it through Give and wakes the waiters. The pointer is a plain one, so
 * the lease must outlive its guards.
 */
#include "base/LinkLease.h"

#include <utility>

LinkLease::Guard::Guard(Guard&& other) noexcept : m_lease(std::exchange(other.m_lease, nullptr)) {}

LinkLease::Guard& LinkLease::Guard::operator=(Guard&& other) noexcept {
    if (this != &other) {
        Release();
        m_lease = std::exchange(other.m_lease, nullptr);
    }
    return *this;
}

void LinkLease::Guard::Release() {
    if (LinkLease* lease = std::exchange(m_lease, nullptr)) {
        lease->Give();
    }
}

LinkLease::Guard LinkLease::Acquire(std::chrono::milliseconds patience) {
    std::unique_lock lock(m_mutex);
    // Closing satisfies the wait as well, so m_closed is checked again before the link counts as
    // free.
    if (!m_changed.wait_for(lock, patience, [this] { return !m_taken || m_closed; }) || m_closed) {
        return Guard();
    }
    m_taken = true;
    return Guard(this);
}

void LinkLease::Close() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_changed.notify_all();
}

void LinkLease::Give() {
    {
        std::lock_guard lock(m_mutex);
        m_taken = false;
    }
    m_changed.notify_all();
}
