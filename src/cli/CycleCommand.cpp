// cycle: "Begin Auto Send" with the listed presets ticked, "Stop Auto Send"
// after S seconds or at a stop; --csv a row per exchange, --prometheus the
// unit's variables after every round.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>

#include "cli/CliCommand.h"
#include "cli/CliOptions.h"
#include "cli/CliParser.h"
#include "cli/CyclePrometheus.h"
#include "cli/DeviceRun.h"
#include "cli/OperationEndWatch.h"
#include "dialog/CTestDlg.h"

namespace {

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid.
const std::set<std::string>& CycleCaptions() {
    static const std::set<std::string> captions = [] {
        std::set<std::string> all;
        for (const PresetCommand& preset : DialogForm::Presets()) {
            all.insert(preset.caption);
        }
        return all;
    }();
    return captions;
}

// Walks the presets themselves rather than the set above, which would sort the captions and lose
// the order of the form.
std::string CaptionList() {
    std::string list;
    for (const PresetCommand& preset : DialogForm::Presets()) {
        list += (list.empty() ? "" : ", ") + std::string(preset.caption);
    }
    return list;
}

CLI::Validator CaptionsValidator() {
    return CLI::Validator(
        [](std::string& list) {
            // Captions must match exactly: a space after a comma counts as part of the caption.
            std::stringstream captions(list);
            std::string caption;
            while (std::getline(captions, caption, ',')) {
                if (CycleCaptions().count(caption) == 0) {
                    return "unknown command caption '" + caption + "'";
                }
            }
            return std::string();
        },
        "LIST");
}

// AddArguments binds the texts, Finish turns them into numbers, and OnDevice runs the cycle on one
// device. For several devices, UnitArguments words the command again for each unit.
class CycleCommand : public CliCommand {
public:
    const char* Name() const override { return "cycle"; }
    const char* Help() const override { return "Run the automatic command cycle for S seconds"; }

    void AddArguments(CLI::App& command, CliOptions& options) override {
        command.add_option("--select", options.select, "Captions of the commands, comma-separated: " + CaptionList())
            ->type_name("LIST")
            ->check(CaptionsValidator());
        command.add_option("--seconds", options.secondsText, "How long the cycle runs, at most 30 days")
            ->type_name("S")
            ->required()
            ->check(CliParser::SecondsValidator());
        command.add_option("--csv", options.csv, "Also write one row per exchange to FILE")->type_name("FILE");
        command.add_option("--interval", options.intervalText,
                           "Send the selected commands once every SECONDS (default: one round after the other)")
            ->type_name("SECONDS")
            ->check(CliParser::SecondsValidator());
    }

    std::string Finish(CliOptions& options) override {
        // The text is kept beside the number, because UnitArguments passes it on just as it was
        // typed.
        options.seconds = options.secondsText.empty() ? 0 : std::strtod(options.secondsText.c_str(), nullptr);
        options.intervalSeconds =
            options.intervalText.empty() ? 0 : std::strtod(options.intervalText.c_str(), nullptr);
        if (options.SeveralDevices() && !options.prometheus.empty()) {
            return "cycle --prometheus follows one device; give each its own run and file";
        }
        return {};
    }

    bool WritesPrometheus() const override { return true; }
    bool TakesSeveralDevices() const override { return true; }
    std::vector<std::string> UnitArguments(const CliOptions& options) const override {
        std::vector<std::string> args{Name(), "--seconds", options.secondsText};
        // Without --select the option is left out altogether, so the unit's run also sees that no
        // selection was made.
        if (options.select) {
            args.insert(args.end(), {"--select", *options.select});
        }
        if (!options.intervalText.empty()) {
            args.insert(args.end(), {"--interval", options.intervalText});
        }
        return args;
    }
    bool MeantToBeStopped() const override { return true; }

    RunVerdict OnDevice(DeviceRun& run) override;
};

RunVerdict CycleCommand::OnDevice(DeviceRun& run) {
    const CliOptions& options = run.Options();
    CTestDlg& dialog = run.Dialog();
    // The CSV file is started before the device is opened, so a refusal here leaves the device
    // untouched.
    if (std::optional<RunVerdict> refused = run.BeginCsv()) {
        return *refused;
    }
    if (!run.Open()) {
        // The verdict of the failed opening is what the run returns; a Prometheus file that cannot
        // be written only adds a note.
        RunVerdict verdict = run.NotOpened();
        std::string problem;
        if (!options.prometheus.empty() && !PrometheusFile::Write(options.prometheus, {run.PrometheusUnit()}, problem)) {
            run.Note(problem);
        }
        return verdict;
    }
    // Each of these three refers to the one before it. Locals are destroyed in reverse order, so
    // on an early return the subscription goes first and no event reaches a dead object.
    std::unique_ptr<CyclePrometheus> metrics;
    std::unique_ptr<UnitEventTap> metricsTap;
    EventLog::Subscription rounds;
    if (!options.prometheus.empty()) {
        metrics = std::make_unique<CyclePrometheus>(options.prometheus, run.PrometheusUnit());
        metricsTap = std::make_unique<UnitEventTap>(*metrics, options.unit);
        rounds = dialog.Events().Subscribe(*metricsTap);
    }
    // Rounded up so that a tiny interval does not become 0, which stands for no interval: 0.0004 s
    // gives 1 ms, and 2.5 s gives 2500 ms.
    dialog.SetCycleInterval(
        std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(options.intervalSeconds)));
    std::optional<std::vector<std::string>> selection;
    if (options.select) {
        // From here on a selection exists even if the list turns out empty; without --select it
        // stays unset and the dialog is told so.
        selection.emplace();
        std::stringstream list(*options.select);
        std::string caption;
        while (std::getline(list, caption, ',')) {
            selection->push_back(caption);
        }
    }
    // A cycle that ends by itself (its device went away) ends the run's wait.
    OperationEndWatch cycleEnd(run.Stop(), Operation::Cycle);
    // Subscribed before the cycle begins, so that a cycle which ends at once is still noticed.
    EventLog::Subscription ended = dialog.Events().Subscribe(cycleEnd);
    dialog.BeginCycle(selection);
    // Returns when the seconds are over, or earlier on a stop or when cycleEnd sees the cycle end.
    run.Stop().WaitFor(std::chrono::duration<double>(options.seconds));
    dialog.OnStopAutoSend();
    // From here on a stop cuts the last exchange short.
    run.Stop().SetAction([&dialog] { dialog.Interrupt(); });
    // The workers must be done before the subscriptions are dropped, or the last round and the end
    // of the cycle would be missing from the metrics.
    dialog.JoinWorkers();
    // Has to come before metrics->Finish, which destroys the queue that a later event would still
    // post to.
    rounds.Reset();
    ended.Reset();
    std::string metricsProblem;
    // Finished before the CSV is looked at, so a failing CSV does not keep the last metrics from
    // being written. Without --prometheus this counts as written.
    const bool metricsWritten = !metrics || metrics->Finish(metricsProblem);
    // A CSV failure outranks a metrics failure, and both outrank the result of the cycle itself.
    if (std::optional<RunVerdict> failed = run.EndCsv()) {
        return *failed;
    }
    if (!metricsWritten) {
        return run.Failure(EXIT_FAILED, metricsProblem);
    }
    return run.FromResult(Operation::Cycle);
}

}  // namespace

std::unique_ptr<CliCommand> MakeCycleCommand() { return std::make_unique<CycleCommand>(); }
