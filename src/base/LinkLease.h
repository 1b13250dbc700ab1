#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

// Gives a link to one exchange at a time, across threads, in the order the
// exchanges asked for it: one that waits gets the link before any that asks
// after it, so a typed command waiting behind the cycle's exchange goes next
// however soon the cycle asks again. The holder keeps a Guard, which hands
// the link back on every path out of its scope.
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

    // How long an operation waits for an exchange under way (a command, an
    // update, a battery test behind a cycle's exchange) before it gives up.
    static constexpr std::chrono::milliseconds OPERATION_PATIENCE{3000};

    // Waits up to `patience` for the link, behind the requests made before;
    // an empty guard when the link did not come to it in that time or the
    // lease was closed.
    Guard Acquire(std::chrono::milliseconds patience);
    // Refuses every later request and wakes those waiting (the dialog closes).
    void Close();
    // Waits up to `patience` until at least `count` requests wait for the
    // link; true when they do. For whoever must know that an exchange is
    // queued behind the one under way (a test of their order).
    bool AwaitWaiting(std::size_t count, std::chrono::milliseconds patience);

private:
    void Give();
    void Leave(std::uint64_t ticket);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_taken = false;
    bool m_closed = false;
    // The tickets of the requests waiting, oldest first.
    std::deque<std::uint64_t> m_waiting;
    std::uint64_t m_nextTicket = 0;
};
