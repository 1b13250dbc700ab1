#include "dialog/DetailTrail.h"

void DetailTrail::Post(Event event) {
    if (const auto* detail = event.As<DetailEvent>()) {
        const std::lock_guard lock(m_mutex);
        m_details.emplace_back(++m_posted, detail->text);
        if (m_details.size() > KEPT) {
            m_details.pop_front();
        }
    }
    m_next.Post(std::move(event));
}

std::uint64_t DetailTrail::Mark() const {
    const std::lock_guard lock(m_mutex);
    return m_posted;
}

std::string DetailTrail::Since(std::uint64_t mark) const {
    const std::lock_guard lock(m_mutex);
    std::string text;
    for (const auto& [number, detail] : m_details) {
        if (number > mark) {
            text += (text.empty() ? "" : "; ") + detail;
        }
    }
    return text;
}
