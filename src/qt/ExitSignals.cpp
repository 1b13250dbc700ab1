/*
 * Turns the stop signals into callbacks on the Qt event loop: the constructor blocks them and
 * opens a signalfd, and Watch later attaches a notifier to it.
 */
#include "qt/ExitSignals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "base/StopSignals.h"

ExitSignals::ExitSignals() {
    sigset_t exitSignals;
    sigemptyset(&exitSignals);
    for (const int signal : STOP_SIGNALS) {
        sigaddset(&exitSignals, signal);
    }
    pthread_sigmask(SIG_BLOCK, &exitSignals, nullptr);
    m_signals.Reset(signalfd(-1, &exitSignals, SFD_CLOEXEC | SFD_NONBLOCK));
}

void ExitSignals::Watch(std::function<void()> onSignal) {
    m_onSignal = std::move(onSignal);
    if (!m_signals.IsValid()) {
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_signals.Get(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
}

void ExitSignals::OnReadable() {
    signalfd_siginfo info{};
    // Reads until the non-blocking descriptor has nothing left, so one wake-up handles several
    // pending signals.
    while (read(m_signals.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        m_onSignal();
    }
}
