#include "link/SerialLineReader.h"

namespace {

constexpr unsigned char LINE_END = 0x0D;

}  // namespace

LinkFault::Kind SerialLineReader::FaultOf(SerialByteSource::Wait wait) {
    switch (wait) {
        case SerialByteSource::Wait::Ready:
            return LinkFault::Kind::None;
        case SerialByteSource::Wait::TimedOut:
            return LinkFault::Kind::TimedOut;
        case SerialByteSource::Wait::Interrupted:
            return LinkFault::Kind::Interrupted;
        case SerialByteSource::Wait::LineGone:
            break;
    }
    return LinkFault::Kind::Gone;
}

// Calls `pass` on the source's input, waiting whenever it needs more, until
// it is done (1), fails (0), the time-out runs out (0), the line goes away
// (0) or the wait is interrupted (0). A byte that comes in the pass in which
// the time-out is reached still ends it with 0.
template <typename ReadPass>
int SerialLineReader::ReadUntil(SerialByteSource& source, int timeoutSeconds, ReadPass pass) {
    m_fault = {};
    if (timeoutSeconds < 1) {
        m_fault = {LinkFault::Kind::TimedOut, 0};
        return 0;
    }
    const auto deadline = SerialByteSource::Clock::now() + std::chrono::seconds(timeoutSeconds);
    while (SerialByteSource::Clock::now() < deadline) {
        switch (pass()) {
            case Pass::Done:
                return 1;
            case Pass::Failed:
                return 0;
            case Pass::NeedMore:
                break;
        }
        const SerialByteSource::Wait wait = source.WaitReadable(deadline);
        if (wait != SerialByteSource::Wait::Ready && wait != SerialByteSource::Wait::TimedOut) {
            m_fault = {FaultOf(wait), source.LastError()};
            return 0;
        }
    }
    m_fault = {LinkFault::Kind::TimedOut, 0};
    return 0;
}

int SerialLineReader::ReadLine(SerialByteSource& source, unsigned char* buffer, int capacity, int timeoutSeconds) {
    if (buffer == nullptr || capacity < 1) {
        return 0;
    }
    int stored = 0;
    // One byte at a time, so that whatever follows the CR stays queued for
    // the next reader.
    return ReadUntil(source, timeoutSeconds, [&] {
        for (;;) {
            const int n = source.ReadQueued(buffer + stored, 1);
            if (n < 0) {
                m_fault = {LinkFault::Kind::Gone, source.LastError()};
                return Pass::Failed;
            }
            if (n == 0) {
                return Pass::NeedMore;
            }
            if (buffer[stored] == LINE_END) {
                return Pass::Done;
            }
            if (++stored >= capacity) {
                m_fault = {LinkFault::Kind::Overflow, 0};
                return Pass::Failed;  // full without a line end
            }
        }
    });
}

int SerialLineReader::ReadExact(SerialByteSource& source, unsigned char* buffer, int count, int timeoutSeconds) {
    if (buffer == nullptr || count < 1) {
        return 0;
    }
    int received = 0;
    return ReadUntil(source, timeoutSeconds, [&] {
        const int n = source.ReadQueued(buffer + received, count - received);
        if (n < 0) {
            m_fault = {LinkFault::Kind::Gone, source.LastError()};
            return Pass::Failed;
        }
        received += n;
        return received >= count ? Pass::Done : Pass::NeedMore;
    });
}
