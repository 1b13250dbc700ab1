#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/Event.h"
#include "dialog/EventSubscriber.h"

// Everything the dialog reports, in order, with wall-clock and monotonic
// time stamps, handed to its subscribers as it arrives. Of what it reports it
// keeps what a saved log holds (lines, details and boxes, not the states,
// progress steps, exchanges and results that views take as they come), the
// newest entries up to a limit: the oldest are dropped, posting never waits.
class EventLog : public EventSink {
public:
    static constexpr std::size_t DEFAULT_LIMIT = 200000;

    // Ends a subscription when it goes away; no delivery is under way then.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { Reset(); }
        void Reset();

    private:
        friend class EventLog;
        Subscription(EventLog* log, EventSubscriber* subscriber) : m_log(log), m_subscriber(subscriber) {}
        EventLog* m_log = nullptr;
        EventSubscriber* m_subscriber = nullptr;
    };

    explicit EventLog(std::size_t limit = DEFAULT_LIMIT);

    // How many entries it keeps from now on; 0 for a front end that shows
    // each event as it comes and reads none back.
    void SetLimit(std::size_t limit);

    void Post(Event event) override;
    [[nodiscard]] Subscription Subscribe(EventSubscriber& subscriber);

    std::vector<Event> Entries() const;
    // How many entries were dropped for the limit.
    std::uint64_t Dropped() const;
    // One line per kept line, detail and box entry, each with its time
    // (ISO-8601, UTC): see EventLog::FormatEntry. False when the file could
    // not be written; errno says why.
    bool WriteTo(const std::filesystem::path& file) const;
    // The text form of one entry in a saved log; empty for kinds not saved.
    static std::string FormatEntry(const Event& event);

    // Whether entries of this kind are kept and saved.
    static bool IsKept(Event::Kind kind);

private:
    // What a kept entry needs of its event: a quarter of the whole.
    struct Entry {
        std::uint64_t sequence;
        std::chrono::system_clock::time_point wallTime;
        std::chrono::steady_clock::time_point monotonicTime;
        Event::Kind kind;
        std::string text;
        std::string caption;
    };

    static std::string Format(const Entry& entry);
    void Unsubscribe(EventSubscriber* subscriber);
    void TrimToLimit();

    mutable std::mutex m_mutex;
    std::size_t m_limit;
    std::deque<Entry> m_entries;
    std::uint64_t m_sequence = 0;
    std::uint64_t m_dropped = 0;
    std::vector<EventSubscriber*> m_subscribers;
};
