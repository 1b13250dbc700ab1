#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

// Ctrl-C, SIGTERM, SIGHUP, SIGQUIT, or a reader of the output gone, as the
// run sees it: set from the signal thread or the writer, waited for by the
// run. While an action is registered, a request also runs it (it presses
// whatever stops the work in progress); one registered after the request runs
// at once.
class StopRequest {
public:
    static constexpr const char* BY_SIGNAL = "stopped by a signal";

    // The first request's reason stays.
    void Request(const std::string& reason = BY_SIGNAL);
    void SetAction(std::function<void()> action);
    bool Requested() const;
    std::string Reason() const;
    // Waits until the time is up, a stop is requested or the wait is ended;
    // true when stopped.
    bool WaitFor(std::chrono::duration<double> time);
    // Ends that wait, now or when it comes, without a stop: what it waited
    // for ended by itself.
    void EndWait();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_requested = false;
    bool m_waitEnded = false;
    std::string m_reason;
    std::function<void()> m_action;
};
