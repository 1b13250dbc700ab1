#include "base/LinkLease.h"

#include <algorithm>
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
    if (m_closed) {
        return Guard();
    }
    const std::uint64_t ticket = m_nextTicket++;
    m_waiting.push_back(ticket);
    m_changed.notify_all();  // one more waits
    const bool turn = m_changed.wait_for(
        lock, patience, [this, ticket] { return m_closed || (!m_taken && m_waiting.front() == ticket); });
    Leave(ticket);
    if (!turn || m_closed) {
        // The next in line may be first now.
        m_changed.notify_all();
        return Guard();
    }
    m_taken = true;
    return Guard(this);
}

void LinkLease::Leave(std::uint64_t ticket) {
    m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), ticket));
}

void LinkLease::Close() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_changed.notify_all();
}

bool LinkLease::AwaitWaiting(std::size_t count, std::chrono::milliseconds patience) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, patience, [this, count] { return m_waiting.size() >= count; });
}

void LinkLease::Give() {
    {
        std::lock_guard lock(m_mutex);
        m_taken = false;
    }
    m_changed.notify_all();
}
