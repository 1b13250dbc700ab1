#include "firmware/TextFileReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool TextFileReader::Open(const std::string& path) {
    m_fd.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!m_chunk) {
        m_chunk.reset(new char[CHUNK_BYTES]);
    }
    m_start = 0;
    m_filled = 0;
    m_atEnd = false;
    return m_fd.IsValid();
}

TextFileReader::Status TextFileReader::ReadLine(std::string& line) {
    line.clear();
    for (;;) {
        const char* first = m_chunk.get() + m_start;
        const std::size_t available = m_filled - m_start;
        const auto* feed = static_cast<const char*>(std::memchr(first, '\n', available));
        if (feed != nullptr) {
            line.append(first, feed);
            m_start += static_cast<std::size_t>(feed - first) + 1;
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return Status::Line;
        }
        line.append(first, available);
        m_start = m_filled;
        if (m_atEnd) {
            break;
        }
        if (!Refill()) {
            return Status::Error;
        }
    }
    return line.empty() ? Status::End : Status::Line;
}

bool TextFileReader::Refill() {
    for (;;) {
        const ssize_t got = ::read(m_fd.Get(), m_chunk.get(), CHUNK_BYTES);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        m_start = 0;
        m_filled = static_cast<std::size_t>(got);
        m_atEnd = got == 0;
        return true;
    }
}

bool TextFileReader::Close() {
    if (!m_fd.IsValid()) {
        return true;
    }
    return ::close(m_fd.Release()) == 0;
}
