#pragma once

#include <csignal>
#include <functional>
#include <thread>

#include "base/StopSignals.h"
#include "base/UniqueFd.h"

// Turns every signal that ends a terminal session or a service (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT) into a call of a function on a thread of its own,
// so a run can press the button that stops the work in progress. Construct it
// before any other thread starts: the signals are blocked for the whole
// process and read through a signalfd.
class SignalWatcher {
public:
    explicit SignalWatcher(std::function<void()> onSignal);
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

private:
    void Watch();

    std::function<void()> m_onSignal;
    UniqueFd m_signals;
    UniqueFd m_stop;
    std::thread m_thread;
};
