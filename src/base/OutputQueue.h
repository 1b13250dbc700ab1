#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "base/Interrupter.h"

// Output that never holds up whoever produces it: each job writes one piece
// of output, and the jobs run in order on a thread of their own. Posting
// never waits: a job that finds the queue full is dropped and counted as
// lost. Streams that the jobs write to watch InterruptFd(), so that giving
// the queue up also frees a job that waits on a reader taking nothing.
class OutputQueue {
public:
    using Job = std::function<void()>;

    explicit OutputQueue(std::size_t capacity);
    // Gives up what is left (nothing, after a Drain that returned true) and
    // joins the thread.
    ~OutputQueue();
    OutputQueue(const OutputQueue&) = delete;
    OutputQueue& operator=(const OutputQueue&) = delete;

    // False when the job was dropped: the queue was full or given up.
    bool Post(Job job);
    // A job that is never dropped for want of room (a run's result): it may
    // go past the capacity by the few such jobs a run has.
    bool PostKept(Job job);
    // A job that a later one makes good (a progress step): it goes in only
    // while the queue is at most half full, keeping the room for the rest,
    // and it is not counted as lost when it does not.
    bool PostSpare(Job job);
    // Waits until every job posted so far has run, or, when the queue was
    // given up first (false), until the job it cut short has ended.
    bool Drain();
    // Any thread: from now on a Drain gives up once no job has ended for
    // `quiet` (a stop: output that moves still goes out, a stalled one not).
    void GiveUpWhenQuiet(std::chrono::milliseconds quiet);
    // Drops every job not yet run and cuts the running one short.
    void GiveUp();

    // Jobs dropped, and a job cut short.
    std::uint64_t Lost() const;
    int InterruptFd() const { return m_interrupter.Fd(); }

private:
    using Clock = std::chrono::steady_clock;

    enum class Room { Bounded, Unbounded, Spare };
    bool Queue(Job job, Room room);
    void Run();
    bool Idle() const { return m_jobs.empty() && !m_busy; }
    void GiveUpLocked();

    const std::size_t m_capacity;
    Interrupter m_interrupter;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_givenUp = false;
    bool m_closing = false;
    std::uint64_t m_lost = 0;
    // A stop was seen: Drain gives up after this long without a job ending.
    bool m_quietArmed = false;
    std::chrono::milliseconds m_quiet{0};
    Clock::time_point m_lastProgress{};
    std::thread m_thread;  // last: starts when everything else is ready
};
