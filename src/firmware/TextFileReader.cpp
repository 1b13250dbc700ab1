#include "firmware/TextFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/SystemError.h"

namespace {

std::string TooLarge() {
    return "larger than " + std::to_string(TextFileReader::MAX_FILE_BYTES / (1024 * 1024)) + " MiB";
}

}  // namespace

bool TextFileReader::Open(const std::string& path) {
    m_start = 0;
    m_filled = 0;
    m_atEnd = false;
    m_total = 0;
    m_problem.clear();
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    m_fd.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!m_fd.IsValid()) {
        return Refuse(ErrnoText(errno));
    }
    struct stat status {};
    if (::fstat(m_fd.Get(), &status) != 0) {
        // The text is made from errno before Refuse closes the descriptor, which could change
        // errno.
        return Refuse(ErrnoText(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        return Refuse("not a regular file");
    }
    if (static_cast<std::uintmax_t>(status.st_size) > MAX_FILE_BYTES) {
        return Refuse(TooLarge());
    }
    if (!m_chunk) {
        m_chunk.reset(new char[CHUNK_BYTES]);
    }
    return true;
}

bool TextFileReader::Refuse(std::string problem) {
    m_problem = std::move(problem);
    m_fd.Reset();
    return false;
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
            // Tested on the assembled line, so a CR that ended one chunk still goes when its LF
            // opens the next.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return Status::Line;
        }
        // Keeps the unfinished part, as Refill overwrites the chunk: "S1" before the refill and
        // "13" after it come out as "S113".
        line.append(first, available);
        m_start = m_filled;
        if (m_atEnd) {
            break;
        }
        if (!Refill()) {
            return Status::Error;
        }
    }
    // At the end, text without LF is one more line; the next call finds nothing and returns End.
    return line.empty() ? Status::End : Status::Line;
}

bool TextFileReader::Refill() {
    for (;;) {
        const ssize_t got = ::read(m_fd.Get(), m_chunk.get(), CHUNK_BYTES);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            m_problem = ErrnoText(errno);
            return false;
        }
        // A file that grows while it is read stops at the bound all the same.
        m_total += static_cast<std::size_t>(got);
        if (m_total > MAX_FILE_BYTES) {
            m_problem = TooLarge();
            return false;
        }
        m_start = 0;
        m_filled = static_cast<std::size_t>(got);
        m_atEnd = got == 0;
        return true;
    }
}

TextFileReader::Identity TextFileReader::Now() const {
    struct stat status {};
    if (!m_fd.IsValid() || ::fstat(m_fd.Get(), &status) != 0) {
        return {};
    }
    constexpr std::int64_t NS_PER_S = 1'000'000'000;
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::int64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * NS_PER_S + status.st_mtim.tv_nsec};
}

bool TextFileReader::Close() {
    if (!m_fd.IsValid()) {
        return true;
    }
    // Released first, so that m_fd does not close the same descriptor number again.
    return ::close(m_fd.Release()) == 0;
}
