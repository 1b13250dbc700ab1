/*
 * Writes transfers as JSON lines, gathering serial reads on the way. Bytes adds incoming serial
 * bytes to a waiting record; any other transfer, a speed change or Commit writes that record out
 * first, which keeps the file in the order things happened. m_mutex covers both the waiting record
 * and the writes that follow it. Create has to come before the first transfer and Commit after the
 * last.
 */
#include "cli/TrafficRecording.h"

#include <cstdio>

namespace {

std::string Hex(std::span<const unsigned char> bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes) {
        hex += DIGITS[byte >> 4];
        hex += DIGITS[byte & 0x0F];
    }
    return hex;
}

}  // namespace

bool TrafficRecording::Create(const std::filesystem::path& file, std::string& problem) {
    // Starts the clock again, so times count from here and not from the object's construction.
    m_start = std::chrono::steady_clock::now();
    return m_file.Create(file, {}, problem);
}

std::string TrafficRecording::Time() const {
    const std::chrono::duration<double> since = std::chrono::steady_clock::now() - m_start;
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", since.count());
    return text;
}

std::string TrafficRecording::Transfer(const std::string& time, Direction direction, Link link, const std::string& hex,
                                      bool report) {
    return std::string("{\"t\": ") + time + ", \"dir\": \"" + (direction == Direction::Out ? "out" : "in") +
           "\", \"link\": \"" + (link == Link::Hid ? "hid" : "serial") + "\", \"bytes\": \"" + hex +
           "\", \"report\": " + (report ? "true" : "false") + "}\n";
}

void TrafficRecording::Bytes(Link link, Direction direction, std::span<const unsigned char> bytes, bool report) {
    std::lock_guard lock(m_mutex);
    if (link == Link::Serial && direction == Direction::In) {
        // Only the first read sets the time: reads of 2 and 3 bytes in a row become one record of
        // 10 hex digits, stamped when the first was read.
        if (m_receivedTime.empty()) {
            m_receivedTime = Time();
        }
        m_receivedHex += Hex(bytes);
        return;
    }
    FlushReceived();
    m_file.Write(Transfer(Time(), direction, link, Hex(bytes), report));
}

void TrafficRecording::Speed(int baud) {
    std::lock_guard lock(m_mutex);
    FlushReceived();
    m_file.Write("{\"t\": " + Time() + ", \"dir\": \"set\", \"baud\": " + std::to_string(baud) + "}\n");
}

void TrafficRecording::FlushReceived() {
    if (!m_receivedTime.empty()) {
        m_file.Write(Transfer(m_receivedTime, Direction::In, Link::Serial, m_receivedHex, false));
        m_receivedTime.clear();
        m_receivedHex.clear();
    }
}

bool TrafficRecording::Commit(std::string& problem) {
    {
        // The lock ends before the file's own Commit, so waiting there does not hold up a thread
        // that needs m_mutex.
        std::lock_guard lock(m_mutex);
        FlushReceived();
    }
    return m_file.Commit(problem);
}
