/*
 * Opens a settings file and hands it out as bounded lines. The constructor opens the descriptor
 * once and keeps the error; NextLine then draws on NextByte, which refills a shared buffer with
 * read() when m_position reaches m_filled. A failed open, a read error, the end of the file and
 * the size limit all end the same way, with m_atEnd set and NextLine returning false once no byte
 * is left.
 */
#include "config/IniLineSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOCTTY keeps a terminal
// from becoming the controlling one; both matter because the file type is checked only after the
// open.
constexpr int OPEN_FLAGS = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Opens a path too long for a single open() one directory at a time.
UniqueFd OpenByComponents(const std::filesystem::path& file) {
    UniqueFd directory;
    if (file.is_absolute()) {
        directory.Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!directory.IsValid()) {
            return {};
        }
    }
    const std::filesystem::path relative = file.relative_path();
    const std::filesystem::path name = relative.filename();
    if (name.empty()) {
        return {};
    }
    for (const std::filesystem::path& part : relative.parent_path()) {
        // Until a first directory is held, a relative path starts at the working directory; an
        // absolute one already holds "/".
        const int base = directory.IsValid() ? directory.Get() : AT_FDCWD;
        UniqueFd next(::openat(base, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next.IsValid()) {
            return {};
        }
        directory = std::move(next);
    }
    const int base = directory.IsValid() ? directory.Get() : AT_FDCWD;
    return UniqueFd(::openat(base, name.c_str(), OPEN_FLAGS));
}

UniqueFd OpenRegularFile(const std::filesystem::path& file, int& error) {
    UniqueFd fd(::open(file.c_str(), OPEN_FLAGS));
    // A single name over the limit gives ENAMETOOLONG too; the walk then fails on that component
    // and its errno is the one reported.
    if (!fd.IsValid() && errno == ENAMETOOLONG) {
        fd = OpenByComponents(file);
    }
    if (!fd.IsValid()) {
        error = errno;
        return {};
    }
    struct stat status {};
    // Checking the open descriptor rather than the path makes sure that the file examined is the
    // file read.
    if (::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        error = ENODEV;
        return {};
    }
    return fd;
}

}  // namespace

IniLineSource::IniLineSource(const std::filesystem::path& file) : m_fd(OpenRegularFile(file, m_openError)) {}

bool IniLineSource::NextByte(char& byte) {
    if (m_position == m_filled) {
        if (m_atEnd || !m_fd.IsValid() || m_totalRead >= MAX_FILE_BYTES) {
            m_atEnd = true;
            return false;
        }
        // The last read shrinks to what the limit leaves, so m_totalRead never passes
        // MAX_FILE_BYTES.
        const std::size_t wanted = std::min(m_buffer.size(), MAX_FILE_BYTES - m_totalRead);
        ssize_t count = 0;
        do {
            count = ::read(m_fd.Get(), m_buffer.data(), wanted);
        } while (count < 0 && errno == EINTR);
        if (count <= 0) {
            m_atEnd = true;
            return false;
        }
        m_position = 0;
        m_filled = static_cast<std::size_t>(count);
        m_totalRead += m_filled;
    }
    byte = m_buffer[m_position++];
    return true;
}

// With maxLength 3, "  abcdef" followed by "X" on the next line gives "abc", then "X". An empty
// line returns true with no text. Only leading blanks go, so the '\r' of a CR LF ending stays on a
// line short enough to hold it.
bool IniLineSource::NextLine(std::string& line, std::size_t maxLength) {
    line.clear();
    char byte = 0;
    bool any = false;
    bool leading = true;
    while (NextByte(byte)) {
        any = true;
        if (byte == '\n') {
            return true;
        }
        if (leading && IsBlank(byte)) {
            continue;
        }
        leading = false;
        if (line.size() < maxLength) {
            line.push_back(byte);
        }
    }
    // A last line without a line break still counts as a line.
    return any;
}
