/*
 * Plays a serial line from scripted chunks. Bytes move from `chunks` to `queued` when a read has
 * to wait, and from there to the caller; an echoed frame goes to `queued` directly, ahead of
 * chunks still to come.
 */
#include "devsim/ScriptedSerialLink.h"

#include <algorithm>

namespace devsim {

int ScriptedSerialLink::Write(const unsigned char* data, int length) {
    constexpr int FRAME_SIZE = 132;
    constexpr int HEADER_SIZE = 4;
    m_lastWrite = std::max(length, 0);
    m_written.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(m_lastWrite));
    if (m_echo && length == FRAME_SIZE) {
        m_source.queued.append(reinterpret_cast<const char*>(data) + HEADER_SIZE, FRAME_SIZE - HEADER_SIZE);
    }
    return length;
}

bool ScriptedSerialLink::ReadExact(unsigned char* buffer, int count, int timeoutSeconds) {
    return m_reader.ReadExact(m_source, buffer, count, timeoutSeconds);
}

bool ScriptedSerialLink::ReadLine(unsigned char* buffer, int capacity, int timeoutSeconds) {
    return m_reader.ReadLine(m_source, buffer, capacity, timeoutSeconds);
}

int ScriptedSerialLink::ReadWithin(unsigned char* buffer, int limit, std::chrono::milliseconds wait) {
    // Waits only when nothing is queued, so one call brings in at most one chunk. The outcome of
    // the wait can be ignored, as ReadQueued shows what arrived.
    if (m_source.queued.empty() && wait.count() > 0) {
        m_source.WaitReadable(SerialByteSource::Clock::now() + wait);
    }
    // A hang-up (-1) is turned into 0 bytes here.
    return std::max(m_source.ReadQueued(buffer, limit), 0);
}

int ScriptedSerialLink::Source::ReadQueued(unsigned char* buffer, int limit) {
    if (queued.empty()) {
        // The hang-up shows only after the last chunk has been read.
        return hangUp && chunks.empty() ? -1 : 0;
    }
    // A negative limit becomes 0 before the cast, which would otherwise make it huge.
    const std::size_t n = std::min(queued.size(), static_cast<std::size_t>(std::max(limit, 0)));
    std::copy_n(queued.begin(), n, buffer);
    queued.erase(0, n);
    return static_cast<int>(n);
}

SerialByteSource::Wait ScriptedSerialLink::Source::WaitReadable(Clock::time_point) {
    if (chunks.empty()) {
        // Nothing more comes: the reader's time-out, without waiting it out.
        return hangUp ? Wait::LineGone : Wait::Interrupted;
    }
    queued += chunks.front();
    chunks.pop_front();
    return Wait::Ready;
}

}  // namespace devsim
