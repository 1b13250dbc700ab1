#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// A request to stop that sleeping threads notice at once: a pause taken
// through it ends early when the stop is requested.
class StopFlag {
public:
    void Request();
    // Takes the request back (a new run begins).
    void Reset();
    bool IsRequested() const { return m_requested.load(); }

    // Sleeps for `pause` unless a stop is requested first (or already was);
    // false when cut short.
    bool SleepFor(std::chrono::milliseconds pause) const;
    // Wakes sleepers so that they look at their own conditions again.
    void Wake() const;
    // Sleeps until `done()` holds, a stop is requested or the time is up;
    // true when done() held. done() is read under the flag's lock: whoever
    // changes what it reads calls Wake() afterwards.
    template <typename Done>
    bool WaitUntil(std::chrono::steady_clock::time_point deadline, Done done) const {
        std::unique_lock lock(m_mutex);
        bool finished = false;
        m_changed.wait_until(lock, deadline, [&] {
            finished = done();
            return finished || m_requested.load();
        });
        return finished;
    }

private:
    std::atomic<bool> m_requested{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
};
