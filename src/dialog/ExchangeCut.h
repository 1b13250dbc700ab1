#pragma once

#include <functional>
#include <mutex>

// A stop that cuts the link's wait of the exchange in progress short, and
// tells the exchanges after it that it came, without a race against an
// exchange that is beginning or ending: the cut holds from the stop until
// that exchange ends, so a wait that begins in between ends at once too.
class ExchangeCut {
public:
    // cut(true) ends the link's waits, now and until cut(false).
    void SetCut(std::function<void(bool)> cut) { m_cut = std::move(cut); }

    // Before an exchange: false once the stop came (the exchange then waits
    // for nothing).
    bool Begin();
    // After an exchange that Begin let wait.
    void End();
    // Any thread.
    void Stop();
    // A new run begins.
    void Reset();

private:
    std::mutex m_mutex;
    bool m_stopped = false;
    bool m_inExchange = false;
    std::function<void(bool)> m_cut;
};
