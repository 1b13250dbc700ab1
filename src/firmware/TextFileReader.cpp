#include "firmware/TextFileReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool TextFileReader::Open(const std::string& path) {
    m_fd.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    m_buffer.clear();
    m_start = 0;
    m_atEnd = false;
    return m_fd.IsValid();
}

TextFileReader::Status TextFileReader::ReadLine(std::string& line) {
    std::size_t searchFrom = m_start;
    for (;;) {
        const std::size_t feed = m_buffer.find('\n', searchFrom);
        if (feed != std::string::npos) {
            std::size_t end = feed;
            if (end > m_start && m_buffer[end - 1] == '\r') {
                --end;
            }
            line.assign(m_buffer, m_start, end - m_start);
            m_start = feed + 1;
            return Status::Line;
        }
        searchFrom = m_buffer.size() - m_start;
        m_buffer.erase(0, m_start);
        m_start = 0;
        if (m_atEnd) {
            break;
        }
        if (!Refill()) {
            return Status::Error;
        }
    }
    if (m_buffer.empty()) {
        return Status::End;
    }
    line = std::move(m_buffer);
    m_buffer.clear();
    return Status::Line;
}

bool TextFileReader::Refill() {
    char chunk[CHUNK_BYTES];
    for (;;) {
        const ssize_t got = ::read(m_fd.Get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            m_atEnd = true;
        }
        m_buffer.append(chunk, static_cast<std::size_t>(got));
        return true;
    }
}

bool TextFileReader::Close() {
    if (!m_fd.IsValid()) {
        return true;
    }
    return ::close(m_fd.Release()) == 0;
}
