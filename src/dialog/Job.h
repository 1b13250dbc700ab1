#pragma once

#include <functional>
#include <mutex>
#include <utility>

#include "base/WorkerThread.h"

// One operation of the dialog that runs on a worker: the worker and the
// result the operation leaves, which front ends read at any time.
template <typename Result>
class Job {
public:
    // Starts the work unless a run is still going; false then.
    bool Start(std::function<void()> work) { return m_worker.Start(std::move(work)); }
    bool Running() const { return m_worker.IsRunning(); }
    void Join() { m_worker.Join(); }

    Result Last() const {
        std::lock_guard lock(m_mutex);
        return m_result;
    }
    void Set(Result result) {
        std::lock_guard lock(m_mutex);
        m_result = std::move(result);
    }
    // Changes part of the result in one step.
    template <typename Change>
    void Update(Change change) {
        std::lock_guard lock(m_mutex);
        change(m_result);
    }

private:
    mutable std::mutex m_mutex;
    Result m_result;
    // Declared last: joined before the result goes away.
    WorkerThread m_worker;
};
