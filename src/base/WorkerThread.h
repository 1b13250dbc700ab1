#pragma once

#include <atomic>
#include <functional>
#include <thread>

// One worker of the dialog: at most one run at a time, joined before the
// next starts and before the owner goes away; never detached.
class WorkerThread {
public:
    WorkerThread() = default;
    ~WorkerThread() { Join(); }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts `work` unless a run is still going; false then. A finished run
    // is joined first, which never waits.
    bool Start(std::function<void()> work);
    bool IsRunning() const { return m_running.load(); }
    void Join();

private:
    std::thread m_thread;
    std::atomic<bool> m_running{false};
};
