/*
 * Uses an eventfd counter as a flag: nonzero means raised, and polling it leaves it unchanged, so
 * one raise is seen by several waits.
 */
#include "base/Interrupter.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

Interrupter::Interrupter() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!m_fd.IsValid()) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}

void Interrupter::Raise() {
    const std::uint64_t one = 1;
    // A full counter is raised already.
    [[maybe_unused]] const ssize_t written = ::write(m_fd.Get(), &one, sizeof one);
}

// The read takes the whole count, so one Clear undoes several raises; on a zero count it fails at
// once instead of blocking.
void Interrupter::Clear() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t taken = ::read(m_fd.Get(), &count, sizeof count);
}

bool Interrupter::IsRaised() const {
    pollfd entry{m_fd.Get(), POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1;
}
