#pragma once

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <fstream>

// How long this thread has been ready to run but waited for a processor
// (the kernel's schedstat); 0 where the kernel does not keep it.
inline std::chrono::nanoseconds TimeWaitingForAProcessor() {
    std::ifstream schedstat("/proc/thread-self/schedstat");
    long long onCpu = 0;
    long long waiting = 0;
    schedstat >> onCpu >> waiting;
    return std::chrono::nanoseconds(schedstat ? waiting : 0);
}

// Ticks on the window thread and remembers the longest gap between ticks in
// which the thread was held up by its own work or a wait. Time it only
// waited for a processor (other tests and builds share the machine) is not
// a stall of the window.
class Heartbeat {
public:
    static constexpr std::chrono::milliseconds BEAT{5};
    using Clock = std::chrono::steady_clock;

    Heartbeat() {
        m_timer.setInterval(BEAT);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_last = Clock::now();
        m_lastWaiting = TimeWaitingForAProcessor();
        m_timer.start();
    }
    std::chrono::milliseconds LongestGap() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_longest);
    }

private:
    void Tick() {
        const auto now = Clock::now();
        const auto waiting = TimeWaitingForAProcessor();
        m_longest = std::max(m_longest, (now - m_last) - (waiting - m_lastWaiting));
        m_last = now;
        m_lastWaiting = waiting;
    }

    QTimer m_timer;
    Clock::time_point m_last;
    std::chrono::nanoseconds m_lastWaiting{};
    Clock::duration m_longest{};
};
