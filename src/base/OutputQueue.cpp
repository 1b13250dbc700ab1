/*
 * Producers append jobs under one mutex, and a single thread takes them from the front and runs
 * each with the mutex released. The thread and Drain wait on the same condition variable, so
 * notifications go to all waiters. Giving up is final: it empties the queue, raises the
 * interrupter and makes later posts fail.
 */
#include "base/OutputQueue.h"

#include <algorithm>

// A capacity of 0 becomes 1, as Post would otherwise refuse every job.
OutputQueue::OutputQueue(std::size_t capacity)
    : m_capacity(std::max<std::size_t>(capacity, 1)), m_thread(&OutputQueue::Run, this) {}

OutputQueue::~OutputQueue() {
    {
        std::lock_guard lock(m_mutex);
        GiveUpLocked();
        m_closing = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool OutputQueue::Post(Job job) { return Queue(std::move(job), Room::Bounded); }

bool OutputQueue::PostKept(Job job) { return Queue(std::move(job), Room::Unbounded); }

bool OutputQueue::PostSpare(Job job) { return Queue(std::move(job), Room::Spare); }

bool OutputQueue::Queue(Job job, Room room) {
    {
        std::lock_guard lock(m_mutex);
        // With a capacity of 8, a spare job goes in while at most 3 jobs wait, a bounded one while
        // at most 7 do.
        if (room == Room::Spare && (m_givenUp || m_jobs.size() >= m_capacity / 2)) {
            return false;
        }
        if (m_givenUp || (room == Room::Bounded && m_jobs.size() >= m_capacity)) {
            ++m_lost;
            return false;
        }
        m_jobs.push_back(std::move(job));
    }
    m_changed.notify_all();
    return true;
}

bool OutputQueue::Drain() {
    std::unique_lock lock(m_mutex);
    // Without a quiet limit this waits with no deadline. Arming the limit notifies, so the loop
    // comes round and takes up the deadline, which each finished job moves forward.
    while (!m_givenUp && !Idle()) {
        if (!m_quietArmed) {
            m_changed.wait(lock);
            continue;
        }
        const Clock::time_point giveUp = m_lastProgress + m_quiet;
        if (Clock::now() >= giveUp) {
            GiveUpLocked();
            break;
        }
        m_changed.wait_until(lock, giveUp);
    }
    // A job cut short ends at once (its stream sees the interrupter); what it
    // wrote to is the caller's again only then.
    m_changed.wait(lock, [this] { return !m_busy; });
    return !m_givenUp;
}

void OutputQueue::GiveUpWhenQuiet(std::chrono::milliseconds quiet) {
    {
        std::lock_guard lock(m_mutex);
        if (m_quietArmed) {
            return;
        }
        m_quietArmed = true;
        m_quiet = quiet;
        m_lastProgress = Clock::now();
    }
    m_changed.notify_all();
}

void OutputQueue::GiveUp() {
    {
        std::lock_guard lock(m_mutex);
        GiveUpLocked();
    }
    m_changed.notify_all();
}

void OutputQueue::GiveUpLocked() {
    if (m_givenUp) {
        return;
    }
    m_givenUp = true;
    // The running job counts as lost even if it still manages to finish.
    m_lost += m_jobs.size() + (m_busy ? 1 : 0);
    m_jobs.clear();
    m_interrupter.Raise();
}

std::uint64_t OutputQueue::Lost() const {
    std::lock_guard lock(m_mutex);
    return m_lost;
}

void OutputQueue::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_jobs.empty() || m_closing; });
        if (m_jobs.empty()) {
            return;
        }
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        // Unlocked while the job runs, so that posting and giving up need not wait for it; m_busy
        // tells Drain that the job taken off the queue is still under way.
        lock.unlock();
        job();
        job = nullptr;  // what it holds goes now, not with the next job
        lock.lock();
        m_busy = false;
        m_lastProgress = Clock::now();
        m_changed.notify_all();
    }
}
