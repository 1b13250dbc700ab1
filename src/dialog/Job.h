#pragma once

#include <functional>
#include <mutex>
#include <utility>

#include "base/WorkerThread.h"

// One operation of the dialog on a worker of its own: the job owns the
// thread that runs the operation, and keeps the result the operation
// returned, which front ends read at any time.
template <typename Result>
class Job {
public:
    // What runs on the worker, and what follows once its result is kept
    // (on the worker too: the dialog posts the result there).
    using Run = std::function<Result()>;
    using Finished = std::function<void(const Result&)>;

    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // Starts the run unless one is still going; false then.
    bool Start(Run run, Finished finished = {}) {
        return m_worker.Start([this, run = std::move(run), finished = std::move(finished)] {
            Result result = run();
            Set(result);
            if (finished) {
                finished(result);
            }
        });
    }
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

private:
    mutable std::mutex m_mutex;
    Result m_result;
    // Declared last: joined before the result goes away.
    WorkerThread m_worker;
};
