#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "base/OutputQueue.h"
#include "cli/PrometheusFile.h"
#include "cli/UnitEvents.h"

// cycle --prometheus: the file is replaced at the end of every round of the
// cycle, and once more when the cycle ends, on a thread of the file's own.
// A round in which the unit answered makes it up; one in which it did not
// makes it down and drops its variables, which would be stale.
class CyclePrometheus : public UnitEvents {
public:
    // The unit as opened: its model, serial number and port.
    CyclePrometheus(std::filesystem::path file, PrometheusFile::Unit unit);

    // Any thread, at once.
    void Take(const std::string& unit, const Event& event) override;
    // Waits for the file's last write; false with the reason when a write failed.
    bool Finish(std::string& problem);

private:
    // The outcome of a round; under m_mutex.
    void SetUp(bool up);
    // Puts the unit as it stands now in the queue; under m_mutex. The last
    // write is never dropped; a round's is when the file falls behind.
    void Rewrite(bool last);

    const std::filesystem::path m_file;
    std::mutex m_mutex;
    PrometheusFile::Unit m_unit;
    bool m_roundEnded = false;
    // The exchanges of the round under way, and whether one was answered.
    int m_roundExchanges = 0;
    bool m_roundAnswered = false;
    std::string m_problem;  // the file's thread only, until Finish
    std::unique_ptr<OutputQueue> m_queue;
};
