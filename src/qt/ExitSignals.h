#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

#include "base/UniqueFd.h"

// SIGINT and SIGTERM as an event of the window thread, so that they end the
// window the way closing it does: the dialog stops its work and joins its
// workers, and the program exits with 0.
class ExitSignals {
public:
    // Blocks the two signals for the whole process and reads them through a
    // signalfd. Construct it before any thread starts (QApplication starts
    // some), so that every thread inherits the blocked mask.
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
