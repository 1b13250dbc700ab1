/*
 * Blocks the stop signals and reads them from a signalfd on a thread of its own, which also waits
 * on an eventfd. The destructor writes to the eventfd to end that thread, then joins it.
 */
#include "cli/SignalWatcher.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>

#include <cerrno>
#include <cstdint>

SignalWatcher::SignalWatcher(std::function<void()> onSignal) : m_onSignal(std::move(onSignal)) {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : STOP_SIGNALS) {
        sigaddset(&signals, signal);
    }
    // A signal must be blocked to be read from a signalfd, or its normal action would still
    // happen. Threads started later inherit this mask.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    m_signals.Reset(signalfd(-1, &signals, SFD_CLOEXEC));
    m_stop.Reset(eventfd(0, EFD_CLOEXEC));
    // Started last, because Watch uses both descriptors and the callback at once.
    m_thread = std::thread(&SignalWatcher::Watch, this);
}

SignalWatcher::~SignalWatcher() {
    // An eventfd takes an eight-byte count; any count above zero makes it readable and wakes the
    // poll.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_stop.Get(), &one, sizeof one);
    m_thread.join();
}

void SignalWatcher::Watch() {
    for (;;) {
        pollfd fds[2] = {{m_signals.Get(), POLLIN, 0}, {m_stop.Get(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Looked at first, so a signal that arrives together with the end is no longer reported.
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            if (read(m_signals.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                m_onSignal();
            }
        }
    }
}
