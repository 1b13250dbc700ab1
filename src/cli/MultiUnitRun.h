#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/CycleCsv.h"
#include "cli/PrometheusFile.h"
#include "cli/RunOutput.h"
#include "cli/StopRequest.h"
#include "cli/UnitProcess.h"

// A command on several devices at once. The dialog works in the process's
// current folder, so each unit is this program again in a process of its own:
// it reads the device list here, works in unit-<name>/, and reports as JSON
// Lines, which are merged here into this run's output (each line or event
// named by its unit). A stop reaches every unit. The run succeeds only if
// every unit did; --csv and --prometheus are written here, for all units.
class MultiUnitRun {
public:
    MultiUnitRun(const CliOptions& options, RunOutput& output, StopRequest& stop);

    // Runs every unit to its end; their verdicts in `units`, in the order given.
    RunVerdict Run(RunOutput::UnitVerdicts& units);

    // The arguments of unit i's process.
    static std::vector<std::string> UnitArguments(const CliOptions& options, std::size_t i);

private:
    struct Unit {
        std::string name;
        std::unique_ptr<UnitProcess> process;
        std::optional<RunVerdict> verdict;
        std::shared_ptr<const DecodedReply> status;  // the last decoded Q1 status; null: none
        // When the unit last answered Q1; nothing when it did not.
        std::optional<PrometheusFile::Clock::time_point> answered;
    };

    bool Start();
    void Pump();
    void TakeLine(Unit& unit, const std::string& line);
    void Reap(Unit& unit);
    RunVerdict Summary(RunOutput::UnitVerdicts& units) const;
    bool WritePrometheus();

    const CliOptions& m_options;
    RunOutput& m_output;
    StopRequest& m_stop;
    std::vector<Unit> m_units;
    CycleCsv m_csv;
};
