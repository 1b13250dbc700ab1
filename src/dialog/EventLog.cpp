#include "dialog/EventLog.h"

#include <cerrno>

#include <algorithm>
#include <utility>

#include "base/IsoTime.h"
#include "base/PrintableBytes.h"
#include "base/ReplacingFile.h"

EventLog::Subscription::Subscription(Subscription&& other) noexcept
    : m_log(std::exchange(other.m_log, nullptr)), m_subscriber(std::exchange(other.m_subscriber, nullptr)) {}

EventLog::Subscription& EventLog::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        Reset();
        m_log = std::exchange(other.m_log, nullptr);
        m_subscriber = std::exchange(other.m_subscriber, nullptr);
    }
    return *this;
}

void EventLog::Subscription::Reset() {
    if (m_log != nullptr) {
        m_log->Unsubscribe(m_subscriber);
        m_log = nullptr;
    }
}

EventLog::EventLog(std::size_t limit) : m_limit(limit) {}

void EventLog::SetLimit(std::size_t limit) {
    std::lock_guard lock(m_mutex);
    m_limit = limit;
    TrimToLimit();
}

bool EventLog::IsKept(Event::Kind kind) {
    return kind == Event::Kind::Line || kind == Event::Kind::Detail || kind == Event::Kind::Box;
}

void EventLog::Post(Event event) {
    std::lock_guard lock(m_mutex);
    event.sequence = ++m_sequence;
    event.wallTime = std::chrono::system_clock::now();
    event.monotonicTime = std::chrono::steady_clock::now();
    // Delivered under the lock, so every subscriber sees one order.
    for (EventSubscriber* subscriber : m_subscribers) {
        subscriber->Deliver(event);
    }
    if (IsKept(event.kind)) {
        m_entries.push_back({event.sequence, event.wallTime, event.monotonicTime, event.kind, std::move(event.text),
                             std::move(event.caption)});
        TrimToLimit();
    }
}

void EventLog::TrimToLimit() {
    while (m_entries.size() > m_limit) {
        m_entries.pop_front();
        ++m_dropped;
    }
}

EventLog::Subscription EventLog::Subscribe(EventSubscriber& subscriber) {
    std::lock_guard lock(m_mutex);
    m_subscribers.push_back(&subscriber);
    return Subscription(this, &subscriber);
}

void EventLog::Unsubscribe(EventSubscriber* subscriber) {
    std::lock_guard lock(m_mutex);
    m_subscribers.erase(std::remove(m_subscribers.begin(), m_subscribers.end(), subscriber), m_subscribers.end());
}

std::vector<Event> EventLog::Entries() const {
    std::lock_guard lock(m_mutex);
    std::vector<Event> events;
    events.reserve(m_entries.size());
    for (const Entry& entry : m_entries) {
        Event event;
        event.kind = entry.kind;
        event.sequence = entry.sequence;
        event.wallTime = entry.wallTime;
        event.monotonicTime = entry.monotonicTime;
        event.text = entry.text;
        event.caption = entry.caption;
        events.push_back(std::move(event));
    }
    return events;
}

std::uint64_t EventLog::Dropped() const {
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

std::string EventLog::FormatEntry(const Event& event) {
    if (!IsKept(event.kind)) {
        return {};
    }
    return Format({event.sequence, event.wallTime, event.monotonicTime, event.kind, event.text, event.caption});
}

std::string EventLog::Format(const Entry& entry) {
    const std::string time = IsoTimeUtc(entry.wallTime);
    switch (entry.kind) {
        case Event::Kind::Line:
            return time + "  " + PrintableBytes(entry.text);
        case Event::Kind::Detail:
            return time + "  [detail] " + PrintableBytes(entry.text);
        case Event::Kind::Box:
            return time + "  [box] " + PrintableBytes(entry.caption) + ": " + PrintableBytes(entry.text);
        default:
            return {};
    }
}

// Written beside the file and renamed over it, as every file the tool writes.
bool EventLog::WriteTo(const std::filesystem::path& file) const {
    std::deque<Entry> entries;
    {
        std::lock_guard lock(m_mutex);
        entries = m_entries;
    }
    std::string text;
    for (const Entry& entry : entries) {
        text += Format(entry);
        text += '\n';
    }
    ReplacingFile out;
    if (out.Create(file) && out.Write(text) && out.Commit()) {
        return true;
    }
    errno = out.Error();
    return false;
}
