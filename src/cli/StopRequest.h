#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// Ctrl-C or SIGTERM, as the run sees it: set from the signal thread, waited
// for by the run. While an action is registered, a request also runs it (it
// presses whatever stops the work in progress); one registered after the
// request runs at once.
class StopRequest {
public:
    void Request();
    void SetAction(std::function<void()> action);
    bool Requested() const;
    // Waits until the time is up or a stop is requested; true when stopped.
    bool WaitFor(std::chrono::duration<double> time);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_requested = false;
    std::function<void()> m_action;
};
