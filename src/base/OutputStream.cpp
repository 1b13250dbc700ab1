/*
 * Sends bytes to a descriptor it does not own, in pieces of at most PIPE_BUF bytes, with a poll()
 * before each. Two lasting states stop Write: an error kept by Fail and an interruption.
 * CheckClose and Problem later report from the kept error.
 */
#include "base/OutputStream.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/SystemError.h"

namespace {

// After poll() reports room, a pipe takes a piece of this size whole.
constexpr std::size_t PIECE_BYTES = PIPE_BUF;

}  // namespace

OutputStream::OutputStream(int fd, std::string name) : m_fd(fd), m_name(std::move(name)) {}

bool OutputStream::Write(std::string_view bytes) {
    while (!bytes.empty() && m_error == 0 && !m_interrupted) {
        pollfd waits[2] = {{m_fd, POLLOUT, 0}, {m_interrupter, POLLIN, 0}};
        const nfds_t count = m_interrupter >= 0 ? 2 : 1;
        if (::poll(waits, count, -1) < 0) {
            if (errno != EINTR) {
                return Fail(errno);
            }
            continue;
        }
        // The interrupter is looked at before the output, so once it is raised nothing more goes
        // out, even where there is room.
        if (count == 2 && (waits[1].revents & POLLIN) != 0) {
            m_interrupted = true;
            break;
        }
        if ((waits[0].revents & POLLNVAL) != 0) {
            return Fail(EBADF);
        }
        // POLLERR and POLLHUP: the write says what is wrong.
        const ssize_t written = ::write(m_fd, bytes.data(), std::min(bytes.size(), PIECE_BYTES));
        if (written < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        // A write that takes 0 bytes sets no errno, so it is kept as EIO rather than tried again
        // forever.
        if (written <= 0) {
            return Fail(written < 0 ? errno : EIO);
        }
        m_wrote = true;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return bytes.empty() && m_error == 0 && !m_interrupted;
}

// Only the error is checked, so a last word can still go out after an interruption. Text longer
// than PIPE_BUF has its first piece written and still returns false, and a failure here is not
// kept.
bool OutputStream::WriteNow(std::string_view bytes) {
    if (m_error != 0) {
        return false;
    }
    pollfd room{m_fd, POLLOUT, 0};
    if (::poll(&room, 1, 0) != 1 || (room.revents & POLLOUT) == 0) {
        return false;
    }
    const ssize_t written = ::write(m_fd, bytes.data(), std::min(bytes.size(), PIECE_BYTES));
    return written == static_cast<ssize_t>(bytes.size());
}

bool OutputStream::CheckClose() {
    if (m_error != 0) {
        return false;
    }
    const int copy = ::dup(m_fd);
    if (copy < 0) {
        // A descriptor that was closed from the start is no failure as long as
        // nothing was to go there.
        return m_wrote ? Fail(errno) : true;
    }
    // Closing the duplicate brings up the pending errors while m_fd stays open.
    if (::close(copy) != 0 && errno != EINTR) {
        return Fail(errno);
    }
    return true;
}

bool OutputStream::IsTerminal() const { return ::isatty(m_fd) != 0; }

bool OutputStream::Broken() const { return m_error == EPIPE; }

std::string OutputStream::Problem() const {
    return m_error == 0 ? std::string() : m_name + " could not be written: " + ErrnoText(m_error);
}

bool OutputStream::Fail(int error) {
    m_error = error;
    return false;
}
