#include "dialog/EventLog.h"

#include <cerrno>

#include <algorithm>
#include <utility>

#include "base/IsoTime.h"
#include "base/PrintableBytes.h"
#include "base/ReplacingFile.h"

namespace {

// A saved log goes to the file in pieces of this size.
constexpr std::size_t WRITE_PIECE = 1 << 20;
// What IsoTimeUtc adds after the seconds: "123Z".
constexpr std::size_t MILLIS_AND_ZONE = 4;

}  // namespace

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
    if (!IsKept(event.kind) || m_limit == 0) {
        return;
    }
    const std::size_t slot = m_first + m_count;
    if (slot / CHUNK_ENTRIES == m_chunks.size()) {
        m_chunks.push_back(std::make_shared<Chunk>());
    }
    (*m_chunks[slot / CHUNK_ENTRIES])[slot % CHUNK_ENTRIES] = {event.sequence, event.wallTime, event.monotonicTime,
                                                              event.kind, std::move(event.text),
                                                              std::move(event.caption)};
    ++m_count;
    TrimToLimit();
}

void EventLog::TrimToLimit() {
    if (m_count > m_limit) {
        const std::size_t excess = m_count - m_limit;
        m_first += excess;
        m_count -= excess;
        m_dropped += excess;
    }
    // A chunk whose entries were all dropped goes; a reader may still hold it.
    while (!m_chunks.empty() && m_first >= CHUNK_ENTRIES) {
        m_chunks.pop_front();
        m_first -= CHUNK_ENTRIES;
    }
    if (m_count == 0 && m_chunks.size() == 1 && m_first > 0) {
        m_chunks.clear();
        m_first = 0;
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

EventLog::Snapshot EventLog::Snap() const {
    std::lock_guard lock(m_mutex);
    Snapshot snapshot;
    snapshot.first = m_first;
    snapshot.count = m_count;
    const std::size_t chunks = (m_first + m_count + CHUNK_ENTRIES - 1) / CHUNK_ENTRIES;
    snapshot.chunks.assign(m_chunks.begin(), m_chunks.begin() + static_cast<std::ptrdiff_t>(chunks));
    return snapshot;
}

template <typename Visit>
void EventLog::Snapshot::ForEach(Visit visit) const {
    for (std::size_t i = first; i < first + count; ++i) {
        visit((*chunks[i / CHUNK_ENTRIES])[i % CHUNK_ENTRIES]);
    }
}

std::vector<Event> EventLog::Entries() const {
    const Snapshot snapshot = Snap();
    std::vector<Event> events;
    events.reserve(snapshot.count);
    snapshot.ForEach([&events](const Entry& entry) {
        Event event;
        event.kind = entry.kind;
        event.sequence = entry.sequence;
        event.wallTime = entry.wallTime;
        event.monotonicTime = entry.monotonicTime;
        event.text = entry.text;
        event.caption = entry.caption;
        events.push_back(std::move(event));
    });
    return events;
}

std::uint64_t EventLog::Dropped() const {
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

void EventLog::LineFormat::Append(std::string& out, Event::Kind kind, std::chrono::system_clock::time_point time,
                                  std::string_view text, std::string_view caption) {
    if (!IsKept(kind)) {
        return;
    }
    const auto sinceEpoch = time.time_since_epoch();
    const auto second = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    if (second.count() != m_second) {
        m_second = second.count();
        // "2026-12-16T07:06:39." of "2026-12-16T07:06:39.123Z".
        m_prefix = IsoTimeUtc(std::chrono::system_clock::time_point(second));
        m_prefix.resize(m_prefix.size() - MILLIS_AND_ZONE);
    }
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - second).count();
    out += m_prefix;
    out += static_cast<char>('0' + millis / 100);
    out += static_cast<char>('0' + millis / 10 % 10);
    out += static_cast<char>('0' + millis % 10);
    out += "Z  ";
    if (kind == Event::Kind::Detail) {
        out += "[detail] ";
    } else if (kind == Event::Kind::Box) {
        out += "[box] ";
        AppendPrintableBytes(out, caption);
        out += ": ";
    }
    AppendPrintableBytes(out, text);
    out += '\n';
}

std::string EventLog::FormatEntry(const Event& event) {
    std::string line;
    LineFormat().Append(line, event.kind, event.wallTime, event.text, event.caption);
    if (!line.empty()) {
        line.pop_back();
    }
    return line;
}

// Written beside the file and renamed over it, as every file the tool writes.
bool EventLog::WriteTo(const std::filesystem::path& file) const {
    const Snapshot snapshot = Snap();
    ReplacingFile out;
    if (!out.Create(file)) {
        errno = out.Error();
        return false;
    }
    std::string text;
    text.reserve(WRITE_PIECE + WRITE_PIECE / 4);
    LineFormat format;
    bool written = true;
    snapshot.ForEach([&](const Entry& entry) {
        format.Append(text, entry.kind, entry.wallTime, entry.text, entry.caption);
        if (written && text.size() >= WRITE_PIECE) {
            written = out.Write(text);
            text.clear();
        }
    });
    if (written && out.Write(text) && out.Commit()) {
        return true;
    }
    errno = out.Error();
    return false;
}
