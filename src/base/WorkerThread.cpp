/*
 * Runs one function at a time on its own thread; the atomic exchange on m_running decides which
 * caller may start it.
 */
#include "base/WorkerThread.h"

bool WorkerThread::Start(std::function<void()> work) {
    if (m_running.exchange(true)) {
        return false;
    }
    Join();
    m_thread = std::thread([this, work = std::move(work)] {
        work();
        m_running = false;
    });
    return true;
}

void WorkerThread::Join() {
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}
