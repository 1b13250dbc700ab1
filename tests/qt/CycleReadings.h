#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "base/Event.h"
#include "dialog/ExchangeReport.h"
#include "qt/MainWindow.h"
#include "support/Pty.h"

// `count` Q1 readings, one a second up to now, shown by the window as a
// cycle's replies would be: what the chart and the strip hold before a run.
inline void ShowPastReadings(MainWindow& window, int count) {
    const Event q1 = ExchangeOf("Q1", true, "(230.0 230.0 230.0 021 50.0 2.27 25.0 00001001\r");
    const auto start = std::chrono::system_clock::now() - std::chrono::seconds(count);
    for (int i = 0; i < count; ++i) {
        Event reading = q1;
        reading.wallTime = start + std::chrono::seconds(i);
        window.ShowStatus(reading);
    }
}

// A UPS on the pseudo-terminal that answers every Q1 with `reply` while the
// object lives.
class Q1Answerer {
public:
    Q1Answerer(const Pty& pty, std::string reply)
        : m_thread([&pty, reply = std::move(reply), this] {
              while (!m_stop) {
                  if (pty.Receive(3, std::chrono::milliseconds(100)) == "Q1\r") {
                      pty.Send(reply);
                  }
              }
          }) {}
    ~Q1Answerer() { m_stop = true; }
    Q1Answerer(const Q1Answerer&) = delete;
    Q1Answerer& operator=(const Q1Answerer&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::jthread m_thread;
};
