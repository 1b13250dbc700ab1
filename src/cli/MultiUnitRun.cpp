/*
 * Runs one command on several devices by starting a child process for each and merging what the
 * children print. Run checks the output files, starts the units, pumps their lines until every
 * output is closed, then reaps the processes and sums up their verdicts. Each Unit gathers its
 * verdict and last Q1 status along the way, and the Prometheus file and the summary are built from
 * these. The order matters: the summary reads a verdict from every unit, which only holds once
 * Start and Reap have filled the gaps.
 */
#include "cli/MultiUnitRun.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "cli/CliCommand.h"
#include "cli/EventJson.h"
#include "cli/OutputPaths.h"
#include "cli/PrometheusFile.h"
#include "config/DeviceList.h"

namespace {

// What a unit's process may exit with besides success.
bool IsUnitExitCode(int code) { return code >= EXIT_FAILED && code <= EXIT_REFUSED && code != EXIT_USAGE; }

}  // namespace

MultiUnitRun::MultiUnitRun(const CliOptions& options, RunOutput& output, StopRequest& stop)
    : m_options(options), m_output(output), m_stop(stop) {}

// Builds the child's command line: the unit's identity first, then the device, then what the
// command itself adds. The --unit-parent value is this process's own id. An index beyond the units
// throws, since the lookups use at().
std::vector<std::string> MultiUnitRun::UnitArguments(const CliOptions& options, std::size_t i) {
    const std::vector<std::string> names = options.UnitNames();
    std::vector<std::string> args{"--json", "--unit", names.at(i), "--unit-parent", std::to_string(::getpid())};
    if (!options.waitText.empty()) {
        args.insert(args.end(), {"--wait", options.waitText});
    }
    // With several paths, all units share one list entry and differ by path; otherwise each unit
    // has its own entry and no path is passed on.
    if (options.paths.size() > 1) {
        // The unit works in a folder of its own: its node must not move with it.
        args.insert(args.end(), {"-d", std::to_string(options.Device()), "--path",
                                 std::filesystem::absolute(options.paths.at(i)).string()});
    } else {
        args.insert(args.end(), {"-d", std::to_string(options.devices.at(i))});
    }
    if (!options.record.empty()) {
        // Each unit records its own device, to a file of that name in its folder.
        args.insert(args.end(), {"--record", std::filesystem::path(options.record).filename().string()});
    }
    const std::vector<std::string> command = options.command->UnitArguments(options);
    args.insert(args.end(), command.begin(), command.end());
    return args;
}

// Nothing is started until the output files have been tried and the CSV created, so a failure
// there returns with `units` still empty. Later failures never replace an earlier one: a unit's
// failure comes before the Prometheus file's, and that before the CSV's.
RunVerdict MultiUnitRun::Run(RunOutput::UnitVerdicts& units) {
    // The units try their own recordings, in their folders.
    if (const std::string unwritable = OutputPaths::Problem(m_options, false); !unwritable.empty()) {
        m_output.Note({}, unwritable);
        return {m_options.commandName, EXIT_FAILED, unwritable};
    }
    if (!m_options.csv.empty()) {
        std::string problem;
        if (!m_csv.Create(m_options.csv, true, problem)) {
            m_output.Note({}, problem);
            return {m_options.commandName, EXIT_FAILED, problem};
        }
    }
    Start();
    // Set after Start, because the action walks m_units, which Start is still growing. Units that
    // never started have no process and are passed over.
    m_stop.SetAction([this] {
        for (const Unit& unit : m_units) {
            if (unit.process) {
                unit.process->Signal(SIGINT);
            }
        }
    });
    Pump();
    // The action captures this object, so it is taken back before the units are reaped and before
    // Run returns.
    m_stop.SetAction(nullptr);
    for (Unit& unit : m_units) {
        Reap(unit);
    }
    // Kept aside rather than returned at once, so that the summary is still made and the CSV still
    // committed when this file fails.
    const bool written = WritePrometheus();
    RunVerdict verdict = Summary(units);
    if (!written && verdict.Ok()) {
        verdict = {m_options.commandName, EXIT_FAILED, "the Prometheus file could not be written"};
    }
    std::string problem;
    // Commit comes after Pump, when no more events can reach the CSV. It is tried even when units
    // failed, so their rows are not thrown away with the run.
    if (!m_options.csv.empty() && !m_csv.Commit(problem)) {
        m_output.Note({}, problem);
        if (verdict.Ok()) {
            verdict = {m_options.commandName, EXIT_FAILED, problem};
        }
    }
    return verdict;
}

// One unit that cannot start does not hold back the others. It stays in m_units with a null
// process and a failed verdict, so Reap skips it and Summary still counts it.
bool MultiUnitRun::Start() {
    const std::vector<std::string> names = m_options.UnitNames();
    bool started = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
        Unit unit{names[i], nullptr, std::nullopt, {}, std::nullopt};
        try {
            unit.process = std::make_unique<UnitProcess>(UnitArguments(m_options, i));
        } catch (const std::system_error& e) {
            m_output.Note(unit.name, e.what());
            unit.verdict = RunVerdict{m_options.commandName, EXIT_FAILED, e.what()};
            started = false;
        }
        m_units.push_back(std::move(unit));
    }
    return started;
}

// Takes every unit's output as it comes, until every unit has closed it.
void MultiUnitRun::Pump() {
    // The list of descriptors is built anew each round, so a unit whose output has closed drops
    // out and the loop ends when none is left.
    for (;;) {
        std::vector<pollfd> waits;
        // Runs parallel to `waits`: entry i of both belongs to the same unit. The pointers stay
        // good because m_units does not grow while pumping.
        std::vector<Unit*> waiting;
        for (Unit& unit : m_units) {
            if (unit.process && unit.process->OutputFd() >= 0) {
                waits.push_back({unit.process->OutputFd(), POLLIN, 0});
                waiting.push_back(&unit);
            }
        }
        if (waits.empty()) {
            return;
        }
        // Waits without a time limit, as a unit may be silent for as long as its work takes.
        if (::poll(waits.data(), waits.size(), -1) < 0) {
            // A signal that interrupts the wait is no error; the round starts over.
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        for (std::size_t i = 0; i < waits.size(); ++i) {
            // Any event counts, not just POLLIN: a closed pipe may report only POLLHUP, and it
            // must still be read for its end to be noticed.
            if (waits[i].revents == 0) {
                continue;
            }
            std::vector<std::string> lines;
            waiting[i]->process->ReadLines(lines);
            for (const std::string& line : lines) {
                TakeLine(*waiting[i], line);
            }
        }
    }
}

// Sorts one line of a unit's output: a verdict is kept and shown as the unit's end, an event goes
// on to the output and, if asked for, to the CSV. Q1 exchanges also update the status that
// WritePrometheus uses later.
void MultiUnitRun::TakeLine(Unit& unit, const std::string& line) {
    const std::optional<EventJson::Parsed> parsed = EventJson::Parse(line);
    if (!parsed) {
        return;  // not one of ours: a unit writes nothing else on its output
    }
    if (parsed->verdict) {
        unit.verdict = parsed->verdict;
        m_output.UnitFinished(unit.name, *unit.verdict);
        return;
    }
    const Event& event = *parsed->event;
    m_output.Take(unit.name, event);
    if (!m_options.csv.empty()) {
        m_csv.Take(unit.name, event);
    }
    if (const auto* exchange = event.As<ExchangeEvent>(); exchange != nullptr && exchange->command == "Q1") {
        // Status and time are overwritten by every Q1, so an unanswered last one clears the time
        // even if earlier ones were answered, and the unit is then reported as not up.
        unit.status = exchange->decoded;
        unit.answered = exchange->answered ? std::optional(event.wallTime) : std::nullopt;
    }
}

// Collects the process's exit status and makes sure that the unit has a verdict. One that came
// over the output wins; the exit status is used only when none did.
void MultiUnitRun::Reap(Unit& unit) {
    if (!unit.process) {
        return;
    }
    const int code = unit.process->Wait();
    if (!unit.verdict) {
        // Ending without a result is a failure even at exit status 0. A status that a unit may
        // fail with is kept, and all others, the usage error among them, become EXIT_FAILED.
        unit.verdict = RunVerdict{m_options.commandName, IsUnitExitCode(code) ? code : EXIT_FAILED,
                                  "the unit ended without a result (exit status " + std::to_string(code) + ")"};
        m_output.UnitFinished(unit.name, *unit.verdict);
    }
}

// Needs a verdict in every unit, since each is dereferenced without a check.
RunVerdict MultiUnitRun::Summary(RunOutput::UnitVerdicts& units) const {
    RunVerdict verdict{m_options.commandName, EXIT_OK, {}};
    std::string failed;
    int failures = 0;
    for (const Unit& unit : m_units) {
        units.emplace_back(unit.name, *unit.verdict);
        if (!unit.verdict->Ok()) {
            // The run takes the exit code of the first failed unit, in the order given. If b and c
            // of a, b and c fail, the exit is b's and the reason reads "2 of 3 units failed: b,
            // c".
            verdict.exit = failures == 0 ? unit.verdict->exit : verdict.exit;
            failed += (failures++ == 0 ? "" : ", ") + unit.name;
        }
    }
    if (failures > 0) {
        verdict.reason = std::to_string(failures) + " of " + std::to_string(m_units.size()) + " units failed: " + failed;
    }
    return verdict;
}

// Gives true when no file was asked for, so that Run does not count it as a failure.
bool MultiUnitRun::WritePrometheus() {
    if (m_options.prometheus.empty()) {
        return true;
    }
    // A unit that did not open still has its series, named by its entry.
    const DeviceList list = LoadDeviceListFile(DEVICE_LIST_FILE);
    std::vector<PrometheusFile::Unit> statuses;
    for (std::size_t i = 0; i < m_units.size(); ++i) {
        const Unit& unit = m_units[i];
        PrometheusFile::Unit metrics;
        // Mirrors UnitArguments: several devices give each unit its own entry, else all share the
        // one.
        const std::size_t entry =
            static_cast<std::size_t>(m_options.devices.size() > 1 ? m_options.devices[i] : m_options.Device());
        const std::string path = m_options.paths.size() > 1 ? m_options.paths[i] : m_options.Path();
        metrics.name = m_options.name;
        // The device is named by its path when it has one, otherwise by its entry number as text.
        metrics.device = path.empty() ? std::to_string(entry) : path;
        // What the unit itself reported comes first. Without a model in its verdict, the list
        // entry supplies model and port, but no serial, and an entry beyond the list leaves them
        // all unset.
        if (unit.verdict && !unit.verdict->model.empty()) {
            metrics.model = unit.verdict->model;
            metrics.serial = unit.verdict->serial;
            metrics.port = unit.verdict->port;
        } else if (entry < list.entries.size()) {
            metrics.model = list.entries[entry].model;
            metrics.port = PrometheusFile::SerialPort(list.entries[entry], list.comPorts, path).value_or("");
        }
        metrics.up = unit.answered.has_value();
        metrics.success = unit.answered;
        metrics.status = unit.status;
        statuses.push_back(std::move(metrics));
    }
    std::string problem;
    if (!PrometheusFile::Write(m_options.prometheus, statuses, problem)) {
        m_output.Note({}, problem);
        return false;
    }
    return true;
}
