#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "base/Event.h"

// The newest details an operation posted, so that a box can carry the
// reason the log gave for what it reports: it passes every event on to the
// log and keeps the last few details, which are told since a mark, in order.
class DetailTrail : public EventSink {
public:
    static constexpr std::size_t KEPT = 8;

    explicit DetailTrail(EventSink& next) : m_next(next) {}

    void Post(Event event) override;

    // Where the trail is now; details after it count for Since().
    std::uint64_t Mark() const;
    // The details posted after `mark`, joined by "; " (empty when none).
    std::string Since(std::uint64_t mark) const;

private:
    EventSink& m_next;
    mutable std::mutex m_mutex;
    std::uint64_t m_posted = 0;
    std::deque<std::pair<std::uint64_t, std::string>> m_details;
};
