#include "dialog/EventLog.h"

#include <fcntl.h>

#include <algorithm>
#include <utility>

#include "base/IsoTime.h"
#include "base/PrintableBytes.h"
#include "base/OutputFile.h"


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

EventLog::EventLog(std::size_t limit) : m_limit(std::max<std::size_t>(limit, 1)) {}

void EventLog::Post(Event event) {
    std::lock_guard lock(m_mutex);
    event.sequence = ++m_sequence;
    event.wallTime = std::chrono::system_clock::now();
    event.monotonicTime = std::chrono::steady_clock::now();
    if (m_entries.size() >= m_limit) {
        m_entries.pop_front();
        ++m_dropped;
    }
    m_entries.push_back(std::move(event));
    // Delivered under the lock, so every subscriber sees one order.
    for (EventSubscriber* subscriber : m_subscribers) {
        subscriber->Deliver(m_entries.back());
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
    return std::vector<Event>(m_entries.begin(), m_entries.end());
}

std::uint64_t EventLog::Dropped() const {
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

std::string EventLog::FormatEntry(const Event& event) {
    const std::string time = IsoTimeUtc(event.wallTime);
    switch (event.kind) {
        case Event::Kind::Line:
            return time + "  " + PrintableBytes(event.text);
        case Event::Kind::Detail:
            return time + "  [detail] " + PrintableBytes(event.text);
        case Event::Kind::Box:
            return time + "  [box] " + PrintableBytes(event.caption) + ": " + PrintableBytes(event.text);
        default:
            return {};
    }
}

bool EventLog::WriteTo(const std::filesystem::path& file) const {
    std::string text;
    for (const Event& event : Entries()) {
        const std::string line = FormatEntry(event);
        if (!line.empty()) {
            text += line;
            text += '\n';
        }
    }
    OutputFile out;
    return out.Create(file.string()) && out.Write(text) && out.Close();
}
