#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

#include "base/UniqueFd.h"

// SIGINT, SIGTERM, SIGHUP (a closed terminal or session) and SIGQUIT as an
// event of the window thread, so that they end the window the way closing
// it does: the dialog stops its work and joins its workers, the ports go
// back at their own rates, the session log is closed, and the program exits
// with 0.
class ExitSignals {
public:
    // Blocks the signals for the whole process and reads them through a
    // signalfd. Construct it before any thread starts (QApplication starts
    // some), so that every thread inherits the blocked mask. They stay
    // blocked: one that comes while the window closes must not end the
    // program after all.
    ExitSignals();
    ExitSignals(const ExitSignals&) = delete;
    ExitSignals& operator=(const ExitSignals&) = delete;

    // Calls onSignal on the window thread for each signal; needs the
    // application object.
    void Watch(std::function<void()> onSignal);

private:
    void OnReadable();

    UniqueFd m_signals;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_onSignal;
};
