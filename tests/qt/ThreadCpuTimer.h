#pragma once

#include <time.h>

#include <chrono>

// The time this thread spent on the CPU: the panel's own work, whatever else
// the machine runs at the same time.
class ThreadCpuTimer {
public:
    ThreadCpuTimer() : m_start(Now()) {}
    // Milliseconds since the start or the last restart.
    long long restart() {
        const std::chrono::nanoseconds now = Now();
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_start);
        m_start = now;
        return elapsed.count();
    }

private:
    static std::chrono::nanoseconds Now() {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
    }
    std::chrono::nanoseconds m_start;
};
