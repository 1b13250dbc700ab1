#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "dialog/EventSubscriber.h"

// The newest details of a log, so that a box can carry the reason the log
// gave for what it reports: what was detailed since a mark, in order.
// Holds the last few only; posting never waits beyond its own short lock.
class DetailTrail : public EventSubscriber {
public:
    static constexpr std::size_t KEPT = 8;

    void Deliver(const Event& event) override;

    // Where the log is now; details after it count for Since().
    std::uint64_t Mark() const;
    // The details posted after `mark`, joined by "; " (empty when none).
    std::string Since(std::uint64_t mark) const;

private:
    mutable std::mutex m_mutex;
    std::uint64_t m_last = 0;
    std::deque<std::pair<std::uint64_t, std::string>> m_details;
};
