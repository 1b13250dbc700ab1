/*
 * Keeps the newest log details under a lock, so that a caller can take Mark() before an operation
 * and collect with Since() what was detailed after it.
 */
#include "dialog/DetailTrail.h"

void DetailTrail::Deliver(const Event& event) {
    const std::lock_guard lock(m_mutex);
    // Set for other kinds too, so a mark covers the whole log.
    m_last = event.sequence;
    if (event.kind != Event::Kind::Detail) {
        return;
    }
    m_details.emplace_back(event.sequence, event.text);
    if (m_details.size() > KEPT) {
        m_details.pop_front();
    }
}

std::uint64_t DetailTrail::Mark() const {
    const std::lock_guard lock(m_mutex);
    return m_last;
}

std::string DetailTrail::Since(std::uint64_t mark) const {
    const std::lock_guard lock(m_mutex);
    std::string text;
    for (const auto& [sequence, detail] : m_details) {
        if (sequence > mark) {
            text += (text.empty() ? "" : "; ") + detail;
        }
    }
    return text;
}
