#include "firmware/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool OutputFile::Create(const std::string& path) {
    m_fd.Reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    return m_fd.IsValid();
}

bool OutputFile::Write(std::string_view bytes) {
    // One write normally takes the whole piece; the loop only finishes a
    // write that a signal or a nearly full disk cut short.
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_fd.Get(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool OutputFile::Close() {
    if (!m_fd.IsValid()) {
        return false;
    }
    return ::close(m_fd.Release()) == 0;
}
