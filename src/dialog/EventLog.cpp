#include "dialog/EventLog.h"

#include <cerrno>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "base/IsoTime.h"
#include "base/PrintableBytes.h"
#include "base/ReplacingFile.h"

namespace {

// A saved log goes to the file in pieces of this size.
constexpr std::size_t WRITE_PIECE = 1 << 20;
// The longer of the two marks, 9 bytes against 6, so LONGEST_MARK (11) also covers a box's mark
// with its ": " (8).
constexpr std::string_view DETAIL_MARK = "[detail] ";
constexpr std::string_view BOX_MARK = "[box] ";
// The marks, and the ": " after a box's caption.
constexpr std::size_t LONGEST_MARK = DETAIL_MARK.size() + 2;

// The pieces of a file that the calling thread formats, written on a thread
// of its own, one piece while the next is formatted: formatting and writing
// take about as long, so the two together take about as long as either. A
// file of one piece is written without the thread.
class PieceWriter {
public:
    explicit PieceWriter(ReplacingFile& out) : m_out(out) {}
    ~PieceWriter() { Finish(); }
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;

    // Room for `bytes` more at Next(); a full piece goes to the file first.
    // False once a write failed.
    bool MakeRoom(std::size_t bytes) {
        if (m_filling.used + bytes <= m_filling.room) {
            return true;
        }
        // An empty piece is not handed over: on the first call there is nothing to write, only a
        // buffer to allocate.
        if (m_filling.used > 0 && !Hand()) {
            return false;
        }
        m_filling.Grow(bytes);
        return true;
    }
    char* Next() { return m_filling.bytes.get() + m_filling.used; }
    void Advance(char* end) { m_filling.used = static_cast<std::size_t>(end - m_filling.bytes.get()); }

    // Writes what is left after all the rest; false when a write failed.
    bool Finish() {
        if (m_thread.joinable()) {
            {
                std::unique_lock lock(m_mutex);
                // The writer must be done with the piece before, so that the last piece lands
                // behind it in the file.
                m_changed.wait(lock, [this] { return !m_full || m_failed; });
                m_done = true;
                m_changed.notify_all();
            }
            m_thread.join();
        }
        // After the join no other thread touches m_failed or m_out, so neither needs the lock
        // here.
        const bool written = !m_failed && m_out.Write(m_filling.Text());
        // The destructor calls Finish() again; with the count at zero it has no bytes left to
        // write twice.
        m_filling.used = 0;
        return written;
    }

private:
    struct Piece {
        std::unique_ptr<char[]> bytes;
        std::size_t room = 0;
        std::size_t used = 0;
        // The old bytes are not carried over, so this is called only on a piece whose used count
        // is 0. An entry that needs more than WRITE_PIECE gets a buffer of its own size.
        void Grow(std::size_t least) {
            if (room < std::max(least, WRITE_PIECE)) {
                room = std::max(least, WRITE_PIECE);
                bytes = std::make_unique_for_overwrite<char[]>(room);
            }
        }
        std::string_view Text() const { return {bytes.get(), used}; }
    };

    // The full piece goes to the writer, once the one before has gone to the file.
    bool Hand() {
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { Run(); });
        }
        std::unique_lock lock(m_mutex);
        // At most one piece waits for the file: when formatting is faster than the disk, the
        // caller stops here, and memory stays at two buffers.
        m_changed.wait(lock, [this] { return !m_full || m_failed; });
        if (m_failed) {
            return false;
        }
        // The swap gives back the buffer already written, so the two are reused in turn.
        std::swap(m_filling, m_written);
        m_filling.used = 0;
        m_full = true;
        m_changed.notify_all();
        return true;
    }

    void Run() {
        for (;;) {
            std::string_view text;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_full || m_done; });
                if (!m_full) {
                    return;
                }
                // The view stays valid after the lock is released, since Hand() does not swap the
                // pieces while m_full is set.
                text = m_written.Text();
            }
            const bool written = m_out.Write(text);
            const std::lock_guard lock(m_mutex);
            m_full = false;
            m_failed = !written;
            m_changed.notify_all();
            if (!written) {
                return;
            }
        }
    }

    ReplacingFile& m_out;
    // What is being formatted, and what the writer writes while m_full.
    Piece m_filling;
    Piece m_written;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_full = false;
    bool m_done = false;
    bool m_failed = false;
    std::thread m_thread;
};

}  // namespace

EventLog::Subscription::Subscription(Subscription&& other) noexcept
    : m_log(std::exchange(other.m_log, nullptr)), m_subscriber(std::exchange(other.m_subscriber, nullptr)) {}

EventLog::Subscription& EventLog::Subscription::operator=(Subscription&& other) noexcept {
    // Without this check, assigning a subscription to itself would end it in Reset().
    if (this != &other) {
        Reset();
        m_log = std::exchange(other.m_log, nullptr);
        m_subscriber = std::exchange(other.m_subscriber, nullptr);
    }
    return *this;
}

// Unsubscribe() takes the mutex that Post() holds while delivering, so this returns only between
// deliveries. It must therefore not be called from within Deliver, which would wait for itself.
// The log must still exist.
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
    std::unique_lock lock(m_mutex);
    event.sequence = ++m_sequence;
    event.wallTime = std::chrono::system_clock::now();
    event.monotonicTime = std::chrono::steady_clock::now();
    const std::uint64_t sequence = event.sequence;
    m_pending.push_back(std::move(event));
    const std::thread::id self = std::this_thread::get_id();
    if (m_deliverer == self) {
        return;  // a subscriber's post: delivered after the event under way
    }
    if (m_deliverer != std::thread::id()) {
        // The thread delivering takes this one too, in its turn.
        m_delivered.wait(lock, [&] { return m_deliveredUpTo >= sequence; });
        return;
    }
    m_deliverer = self;
    DeliverPending(lock);
}

void EventLog::DeliverPending(std::unique_lock<std::mutex>& lock) {
    while (!m_pending.empty()) {
        Event event = std::move(m_pending.front());
        m_pending.pop_front();
        const std::shared_ptr<const Subscribers> subscribers = m_subscribers;
        m_inDelivery = true;
        ++m_deliveriesBegun;
        lock.unlock();
        for (EventSubscriber* subscriber : *subscribers) {
            subscriber->Deliver(event);
        }
        lock.lock();
        m_inDelivery = false;
        m_deliveredUpTo = event.sequence;
        Keep(std::move(event));
        m_delivered.notify_all();
    }
    m_deliverer = std::thread::id();
}

void EventLog::Keep(Event&& event) {
    if (!IsKept(event.Type()) || m_limit == 0) {
        return;
    }
    const std::size_t slot = m_first + m_count;
    if (slot / CHUNK_ENTRIES == m_chunks.size()) {
        m_chunks.push_back(std::make_shared<Chunk>());
    }
    Entry& entry = (*m_chunks[slot / CHUNK_ENTRIES])[slot % CHUNK_ENTRIES];
    entry = {event.sequence, event.wallTime, event.monotonicTime, event.Type(), {}, {}};
    if (auto* box = std::get_if<BoxEvent>(&event.data)) {
        entry.text = std::move(box->text);
        entry.caption = std::move(box->caption);
    } else if (auto* line = std::get_if<LineEvent>(&event.data)) {
        entry.text = std::move(line->text);
    } else if (auto* detail = std::get_if<DetailEvent>(&event.data)) {
        entry.text = std::move(detail->text);
    }
    ++m_count;
    TrimToLimit();
}

// The caller holds m_mutex. Dropped entries are only stepped over, since a snapshot may be reading
// them; their texts are freed with the whole chunk.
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
        // Keeps m_first below CHUNK_ENTRIES: 2500 becomes 452 after two chunks are gone.
        m_first -= CHUNK_ENTRIES;
    }
    // Nothing is kept, but the last chunk has used slots. It is let go rather than refilled from
    // slot 0, which would overwrite entries a reader may hold.
    if (m_count == 0 && m_chunks.size() == 1 && m_first > 0) {
        m_chunks.clear();
        m_first = 0;
    }
}

EventLog::Subscription EventLog::Subscribe(EventSubscriber& subscriber) {
    std::lock_guard lock(m_mutex);
    auto subscribers = std::make_shared<Subscribers>(*m_subscribers);
    subscribers->push_back(&subscriber);
    m_subscribers = std::move(subscribers);
    return Subscription(this, &subscriber);
}

void EventLog::Unsubscribe(EventSubscriber* subscriber) {
    std::unique_lock lock(m_mutex);
    auto subscribers = std::make_shared<Subscribers>(*m_subscribers);
    subscribers->erase(std::remove(subscribers->begin(), subscribers->end(), subscriber), subscribers->end());
    m_subscribers = std::move(subscribers);
    // The event under way may still go to it; the next ones take the new list.
    if (m_deliverer != std::this_thread::get_id()) {
        const std::uint64_t begun = m_deliveriesBegun;
        m_delivered.wait(lock, [&] { return !m_inDelivery || m_deliveriesBegun != begun; });
    }
}

EventLog::Snapshot EventLog::Snap() const {
    std::lock_guard lock(m_mutex);
    Snapshot snapshot;
    snapshot.first = m_first;
    snapshot.count = m_count;
    // Rounded up to whole chunks: 1000 + 1048 entries end at slot 2048 and need 2 chunks, one
    // entry more needs 3.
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
        Event event = entry.kind == Event::Kind::Box      ? Event(BoxEvent{entry.text, entry.caption})
                      : entry.kind == Event::Kind::Detail ? Event(DetailEvent{entry.text})
                                                          : Event(LineEvent{entry.text});
        event.sequence = entry.sequence;
        event.wallTime = entry.wallTime;
        event.monotonicTime = entry.monotonicTime;
        events.push_back(std::move(event));
    });
    return events;
}

std::uint64_t EventLog::Dropped() const {
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

std::size_t EventLog::LineFormat::MostBytes(std::string_view text, std::string_view caption) {
    // An upper bound, with every byte of both texts taken at its largest printed form; the final 1
    // is the newline.
    return STAMP_SIZE + LONGEST_MARK + PRINTABLE_GROWTH * (text.size() + caption.size()) + 1;
}

char* EventLog::LineFormat::Write(char* at, Event::Kind kind, std::chrono::system_clock::time_point time,
                                  std::string_view text, std::string_view caption) {
    if (!IsKept(kind)) {
        return at;
    }
    const auto sinceEpoch = time.time_since_epoch();
    // floor, not truncation, keeps the milliseconds within 0 to 999 before 1970 too: -1 ms is
    // second -1, and -1 + 1000 gives 999.
    const auto millis = std::chrono::floor<std::chrono::milliseconds>(sinceEpoch).count();
    if (millis != m_millis) {
        m_millis = millis;
        const auto second = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
        if (second.count() != m_second) {
            // "2026-12-16T07:06:39.123Z", then the two blanks.
            m_second = second.count();
            const std::string stamp = IsoTimeUtc(std::chrono::system_clock::time_point(second));
            std::memcpy(m_stamp.data(), stamp.data(), std::min(stamp.size(), STAMP_SIZE));
            m_stamp[STAMP_SIZE - 2] = ' ';
            m_stamp[STAMP_SIZE - 1] = ' ';
        }
        // The stamp was made for the whole second, so its three millisecond digits are overwritten
        // in place: 123 gives '1', '2', '3'.
        const auto inSecond = millis - second.count() * 1000;
        m_stamp[MILLIS_AT] = static_cast<char>('0' + inSecond / 100);
        m_stamp[MILLIS_AT + 1] = static_cast<char>('0' + inSecond / 10 % 10);
        m_stamp[MILLIS_AT + 2] = static_cast<char>('0' + inSecond % 10);
    }
    at = std::copy(m_stamp.begin(), m_stamp.end(), at);
    if (kind == Event::Kind::Detail) {
        at = std::copy_n(DETAIL_MARK.data(), DETAIL_MARK.size(), at);
    } else if (kind == Event::Kind::Box) {
        at = std::copy_n(BOX_MARK.data(), BOX_MARK.size(), at);
        at = WritePrintableBytes(at, caption);
        *at++ = ':';
        *at++ = ' ';
    }
    at = WritePrintableBytes(at, text);
    *at++ = '\n';
    return at;
}

void EventLog::LineFormat::Append(std::string& out, Event::Kind kind, std::chrono::system_clock::time_point time,
                                  std::string_view text, std::string_view caption) {
    const std::size_t size = out.size();
    out.resize(size + MostBytes(text, caption));
    char* const end = Write(out.data() + size, kind, time, text, caption);
    // Cuts the unused reserve off again; for a kind that is not saved, `out` is back at its old
    // size.
    out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string EventLog::FormatEntry(const Event& event) {
    std::string line;
    const BoxEvent* box = event.As<BoxEvent>();
    LineFormat().Append(line, event.Type(), event.wallTime, event.Text(), box != nullptr ? box->caption : std::string());
    if (!line.empty()) {
        line.pop_back();
    }
    return line;
}

// Written beside the file and renamed over it, as every file the tool writes.
bool EventLog::WriteTo(const std::filesystem::path& file, std::string_view header) const {
    const Snapshot snapshot = Snap();
    ReplacingFile out;
    if (!out.Create(file)) {
        errno = out.Error();
        return false;
    }
    LineFormat format;
    bool written = header.empty() || out.Write(header);
    {
        PieceWriter writer(out);
        snapshot.ForEach([&](const Entry& entry) {
            // ForEach cannot be stopped, so after a failed write the remaining entries are passed
            // over here.
            if (written && (written = writer.MakeRoom(LineFormat::MostBytes(entry.text, entry.caption)))) {
                writer.Advance(format.Write(writer.Next(), entry.kind, entry.wallTime, entry.text, entry.caption));
            }
        });
        // Finish() stands first so that it runs even after a failure. The block then ends the
        // writer before the file is committed.
        written = writer.Finish() && written;
    }
    if (written && out.Commit()) {
        return true;
    }
    errno = out.Error();
    return false;
}
