#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// Gives a link to one exchange at a time, across threads. The holder keeps
// a Guard, which hands the link back on every path out of its scope.
class LinkLease {
public:
    class Guard {
    public:
        Guard() = default;
        Guard(Guard&& other) noexcept;
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { Release(); }

        explicit operator bool() const { return m_lease != nullptr; }
        // Hands the link back now (a worker about to wait on a message box).
        void Release();

    private:
        friend class LinkLease;
        explicit Guard(LinkLease* lease) : m_lease(lease) {}
        LinkLease* m_lease = nullptr;
    };

    // Waits up to `patience` for the link; an empty guard when another
    // exchange kept it that long or the lease was closed.
    Guard Acquire(std::chrono::milliseconds patience);
    // Refuses every later request and wakes those waiting (the dialog closes).
    void Close();

private:
    void Give();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_taken = false;
    bool m_closed = false;
};
