// update: prepare as "Select Firmware File" does, then "Update Firmware" of
// the panel, and wait for its end; --verify asks the UPS its version around it.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "base/Crc32.h"
#include "cli/CliCommand.h"
#include "cli/CliOptions.h"
#include "cli/CliParser.h"
#include "cli/DeviceRun.h"
#include "cli/FirmwareArguments.h"
#include "dialog/CTestDlg.h"
#include "firmware/TransferProfiles.h"

namespace {

constexpr int MAX_RESTART_WAIT_SECONDS = 3600;

class UpdateCommand : public CliCommand {
public:
    const char* Name() const override { return "update"; }
    const char* Help() const override { return "Prepare an S19 file and update the firmware with it"; }

    void AddArguments(CLI::App& command, CliOptions& options) override {
        AddPanelArgument(command, options);
        AddFileArguments(command, options);
        AddIgnoreChecksums(command, options);
        command.add_flag("--protect-section", options.protectSection, "Tick \"Update Protect Section\" first");
        command.add_flag("--verify", options.verify,
                         "Ask the UPS its firmware version (FWV, else V) before the update and once it answers after it");
        // A CLI11 validator accepts by returning an empty string, so the text it returns here is
        // the complaint shown to the user. An empty version has to be refused because an empty
        // expectVersion counts as not given in UnitArguments.
        command
            .add_option("--expect-version", options.expectVersion,
                        "Fail (exit 5) unless the UPS reports this firmware version after the update; implies --verify")
            ->type_name("TEXT")
            ->check(CLI::Validator([](std::string& text) { return text.empty() ? "the version is empty" : ""; }, ""));
        command
            .add_option("--restart-wait", options.restartWaitText,
                        "How long the check waits for the UPS to answer after the update (default 30); implies --verify")
            ->type_name("SECONDS")
            ->transform(CliParser::WholeNumberValidator(1, MAX_RESTART_WAIT_SECONDS, "number of seconds"));
    }

    // Runs on the parsed options and returns a complaint, or an empty text when they fit together.
    // The validator lets nothing below 1 through, so 0 seconds is free to mean that no wait was
    // given; OnDevice then falls back to the dialog's own default.
    std::string Finish(CliOptions& options) override {
        // Checked to be decimal digits and in range by its validator.
        options.restartWaitSeconds = options.restartWaitText.empty() ? 0 : std::stoi(options.restartWaitText);
        if (options.VersionCheck() && TransferProfiles::FirmwareOfPanel(options.panel) != FirmwareKind::Ups) {
            return "--verify, --expect-version and --restart-wait go with update ups: FWV and V ask the UPS";
        }
        return {};
    }

    bool TakesSeveralDevices() const override { return true; }
    // Builds the words that repeat this command for one unit: the name, the panel and the file,
    // then the options. Options not given are left out, so the unit sees them as not given too,
    // for example: update ups /home/me/fw.s19 --verify. An option added to AddArguments that
    // matters to a unit needs its place here as well.
    std::vector<std::string> UnitArguments(const CliOptions& options) const override {
        // A relative path counts from here, not from the unit's folder.
        std::vector<std::string> args{Name(), options.panel, std::filesystem::absolute(options.file).string()};
        if (options.protectSection) {
            args.emplace_back("--protect-section");
        }
        if (options.verify) {
            args.emplace_back("--verify");
        }
        if (!options.expectVersion.empty()) {
            args.insert(args.end(), {"--expect-version", options.expectVersion});
        }
        if (!options.restartWaitText.empty()) {
            // Passes the text and not restartWaitSeconds, whose 0 would fail the unit's own range
            // check.
            args.insert(args.end(), {"--restart-wait", options.restartWaitText});
        }
        return args;
    }

    RunVerdict OnDevice(DeviceRun& run) override;
};

// Runs the whole update through the dialog and makes the verdict from what it left behind. The
// earliest failure decides: a device that did not open, then a preparation that did not get ready,
// and only then the result of the update itself.
RunVerdict UpdateCommand::OnDevice(DeviceRun& run) {
    const CliOptions& options = run.Options();
    CTestDlg& dialog = run.Dialog();
    // The outcome is only kept here; the update is asked for either way, and the verdict on a
    // failed opening is given after the workers have ended.
    const bool opened = run.Open();
    // Without a value in its last field, no version check is asked for.
    CTestDlg::UpdateOptions update{options.ignoreChecksums, options.protectSection, std::nullopt};
    if (options.VersionCheck()) {
        // A wait of 45 given on the command line becomes 45 seconds; 0 becomes RESTART_WAIT.
        update.versionCheck = CTestDlg::VersionCheck{
            true, options.expectVersion,
            options.restartWaitSeconds > 0 ? std::chrono::seconds(options.restartWaitSeconds) : CTestDlg::RESTART_WAIT};
    }
    dialog.Update(run.Firmware(), options.file, update);
    // The preparation and transfer results below are read only after this join, since the workers
    // may still be changing them before it.
    dialog.JoinWorkers();
    if (!opened) {
        return run.NotOpened();
    }
    if (!dialog.LastPreparation().ready) {
        return run.FromResult(Operation::Prepare);
    }
    RunVerdict verdict = run.FromResult(Operation::Update);
    const TransferResult transfer = dialog.LastTransfer();
    // The version fields are copied whether or not the transfer started, unlike the checksum and
    // frame count, which describe bytes sent.
    verdict.versionChecked = transfer.versionChecked;
    verdict.versionBefore = transfer.versionBefore;
    verdict.versionAfter = transfer.versionAfter;
    if (transfer.started) {
        verdict.sentCrc32 = transfer.sentCrc32;
        verdict.framesSent = transfer.framesSent;
        run.Note("sent " + std::to_string(transfer.framesSent) + " data frames, CRC-32 " +
                 Crc32::Text(transfer.sentCrc32));
    }
    return verdict;
}

}  // namespace

// The class is local to this file, so other files get the command through this function.
std::unique_ptr<CliCommand> MakeUpdateCommand() { return std::make_unique<UpdateCommand>(); }
