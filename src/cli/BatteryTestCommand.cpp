// battery-test: the UPS's own test followed through Q1 to its verdict (exit
// 0 passed, 5 failed); a stop ends it with CT.
#include <CLI/CLI.hpp>

#include "cli/CliCommand.h"
#include "cli/CliOptions.h"
#include "cli/CliParser.h"
#include "cli/DeviceRun.h"
#include "dialog/CTestDlg.h"

namespace {

// The flags are parsed into members, Finish turns them into the plan in options.batteryTest, and
// OnDevice hands that plan to the dialog, whose worker does the testing while this thread waits.
class BatteryTestCommand : public CliCommand {
public:
    const char* Name() const override { return "battery-test"; }
    const char* Help() const override {
        return "Run the UPS's own battery test, follow it through Q1 and give a verdict (exit 0 passed, 5 failed)";
    }

    void AddArguments(CLI::App& command, CliOptions& options) override {
        CLI::Option* quick = command.add_flag("--quick", m_quick, "The quick test: T, 10 seconds (the default)");
        CLI::Option* deep = command.add_flag("--deep", m_deep, "The deep test: TL, until the battery is low");
        // The lower bound of 1 lets Finish read an m_minutes of 0 as "not given".
        CLI::Option* minutes = command.add_option("--minutes", m_minutes, "A test of N minutes: T<N>")
                                   ->type_name("N")
                                   ->transform(CliParser::WholeNumberValidator(1, BatteryTestPlan::MAX_MINUTES,
                                                                               "number of minutes"));
        // These two lines cover all three pairs, so Finish sees at most one choice and the order
        // of its branches doesn't matter.
        quick->excludes(deep)->excludes(minutes);
        deep->excludes(minutes);
        command.add_option("--csv", options.csv, "Also write one row per exchange to FILE")->type_name("FILE");
    }

    std::string Finish(CliOptions& options) override {
        // With neither --deep nor --minutes the plan keeps its default, so --quick and no flag at
        // all give the same run.
        if (m_deep) {
            options.batteryTest = {BatteryTestPlan::Kind::Deep, 0};
        } else if (m_minutes > 0) {
            options.batteryTest = {BatteryTestPlan::Kind::Minutes, m_minutes};
        }
        return {};
    }

    RunVerdict OnDevice(DeviceRun& run) override;

private:
    bool m_quick = false;
    bool m_deep = false;
    int m_minutes = 0;
};

RunVerdict BatteryTestCommand::OnDevice(DeviceRun& run) {
    const CliOptions& options = run.Options();
    CTestDlg& dialog = run.Dialog();
    // Comes before Open, so a refused CSV file ends the run with the device not yet opened.
    if (std::optional<RunVerdict> refused = run.BeginCsv()) {
        return *refused;
    }
    if (!run.Open()) {
        return run.NotOpened();
    }
    if (run.Stop().Requested()) {
        return run.Failure(EXIT_FAILED, "stopped before the battery test began");
    }
    dialog.OnBatteryTest(options.batteryTest);
    // A stop ends the test with CT; one that came before it began does so at once.
    run.Stop().SetAction([&dialog] { dialog.OnStopBatteryTest(); });
    // The result is read only after this wait, when the worker is done with it.
    dialog.JoinWorkers();
    // The test is over, so a later stop must no longer ask to end it.
    run.Stop().SetAction([&dialog] { dialog.Interrupt(); });
    if (std::optional<RunVerdict> failed = run.EndCsv()) {
        return *failed;
    }
    RunVerdict verdict = run.FromResult(Operation::BatteryTest);
    const BatteryTestResult result = dialog.LastBatteryTest();
    verdict.batteryTest = result;
    // With --json the result travels in verdict.batteryTest alone; as text, a failed test with
    // reasons reads "battery test failed: " and then the reasons.
    if (!options.json && result.ran) {
        run.Output().Row(std::string("battery test ") + (result.passed ? "passed" : "failed") +
                             (result.reasons.empty() ? "" : ": " + result.Reason()),
                         nlohmann::ordered_json::object());
    }
    return verdict;
}

}  // namespace

std::unique_ptr<CliCommand> MakeBatteryTestCommand() { return std::make_unique<BatteryTestCommand>(); }
