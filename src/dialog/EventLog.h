#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/Event.h"
#include "dialog/EventSubscriber.h"

// Everything the dialog reports, in order, with wall-clock and monotonic
// time stamps, handed to its subscribers as it arrives. Of what it reports it
// keeps what a saved log holds (lines, details and boxes, not the states,
// progress steps, exchanges and results that views take as they come), the
// newest entries up to a limit: the oldest are dropped, posting never waits
// for room.
//
// Delivery runs outside the log's lock, one event at a time in the order of
// the log, on the thread that posted first while nobody else delivered: a
// post that comes meanwhile from another thread waits until its event was
// delivered, and one that a subscriber makes from its Deliver is delivered
// right after the event under way. So a subscriber may post, read the log
// or end a subscription without a deadlock.
class EventLog : public EventSink {
public:
    static constexpr std::size_t DEFAULT_LIMIT = 200000;

    // Ends a subscription when it goes away; no delivery to it is under way
    // then (unless the subscriber ends it from its own Deliver).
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

    // The lines of a saved log, one after another in one buffer:
    // "2026-12-16T07:06:39.123Z  TEXT", "...  [detail] TEXT",
    // "...  [box] CAPTION: TEXT", each with its newline. The time stamp is
    // worked out once a millisecond, the date once a second.
    class LineFormat {
    public:
        // The most bytes one line of these texts takes.
        static std::size_t MostBytes(std::string_view text, std::string_view caption);
        // Writes the line at `at`, which has room for MostBytes(); returns
        // where it ends. Nothing for kinds a saved log does not hold.
        char* Write(char* at, Event::Kind kind, std::chrono::system_clock::time_point time, std::string_view text,
                    std::string_view caption);
        // The same, appended to `out`.
        void Append(std::string& out, Event::Kind kind, std::chrono::system_clock::time_point time,
                    std::string_view text, std::string_view caption);

    private:
        // "2026-12-16T07:06:39.123Z  ", and where its milliseconds are.
        static constexpr std::size_t STAMP_SIZE = 26;
        static constexpr std::size_t MILLIS_AT = 20;
        std::int64_t m_second = INT64_MIN;
        std::int64_t m_millis = INT64_MIN;
        std::array<char, STAMP_SIZE> m_stamp{};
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
    // (ISO-8601, UTC): see LineFormat. The log is locked only to note which
    // entries there are; workers go on posting while the file is written.
    // `header` (whole lines) goes first. False when the file could not be
    // written; errno says why.
    bool WriteTo(const std::filesystem::path& file, std::string_view header = {}) const;
    // The text form of one entry in a saved log, without its newline; empty
    // for kinds not saved.
    static std::string FormatEntry(const Event& event);

    // Whether entries of this kind are kept and saved.
    static bool IsKept(Event::Kind kind);

private:
    // What a kept entry needs of its event: a quarter of the whole.
    struct Entry {
        std::uint64_t sequence = 0;
        std::chrono::system_clock::time_point wallTime;
        std::chrono::steady_clock::time_point monotonicTime;
        Event::Kind kind = Event::Kind::Line;
        std::string text;
        std::string caption;
    };
    // Entries are kept in chunks that are filled in order and never written
    // again once an entry is in: a reader that holds a chunk reads what was
    // in it when it looked, while later entries go into the slots after.
    static constexpr std::size_t CHUNK_ENTRIES = 1024;
    using Chunk = std::array<Entry, CHUNK_ENTRIES>;
    // Which entries were kept at one moment, readable without the lock.
    struct Snapshot {
        std::vector<std::shared_ptr<const Chunk>> chunks;
        std::size_t first = 0;  // in chunks.front()
        std::size_t count = 0;
        template <typename Visit>
        void ForEach(Visit visit) const;
    };

    using Subscribers = std::vector<EventSubscriber*>;

    Snapshot Snap() const;
    void Unsubscribe(EventSubscriber* subscriber);
    // Hands the pending events to the subscribers until none is left; the
    // lock is held on entry and exit, never while a subscriber runs.
    void DeliverPending(std::unique_lock<std::mutex>& lock);
    void Keep(Event&& event);
    void TrimToLimit();

    mutable std::mutex m_mutex;
    std::condition_variable m_delivered;
    std::size_t m_limit;
    std::deque<std::shared_ptr<Chunk>> m_chunks;
    // The oldest kept entry's slot in m_chunks.front(), and how many are kept.
    std::size_t m_first = 0;
    std::size_t m_count = 0;
    std::uint64_t m_sequence = 0;
    std::uint64_t m_dropped = 0;
    // Replaced, never changed, when a subscription comes or goes, so that a
    // delivery holds the list it began with.
    std::shared_ptr<const Subscribers> m_subscribers = std::make_shared<const Subscribers>();
    // Posted, not yet delivered; the thread that delivers them (none: no
    // delivery is under way); the last event delivered; deliveries begun.
    std::deque<Event> m_pending;
    std::thread::id m_deliverer;
    std::uint64_t m_deliveredUpTo = 0;
    std::uint64_t m_deliveriesBegun = 0;
    bool m_inDelivery = false;
};
