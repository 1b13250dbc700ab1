// prepare: "Select Firmware File" of the panel with FILE as the answer; with
// --for and --model without a device, as one of that kind and model would.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iterator>

#include "cli/CliCommand.h"
#include "cli/CliOptions.h"
#include "cli/DeviceRun.h"
#include "cli/FirmwareArguments.h"
#include "dialog/CTestDlg.h"

namespace {

// Has the dialog prepare its firmware files from an S19 file, either for an opened device or for a
// link and model named on the command line. AddArguments keeps the text of --for in a member, and
// Finish turns it into options.forLink and checks it against the other options. That value then
// decides everything after it: whether a device entry is needed, and which way OnDevice takes.
class PrepareCommand : public CliCommand {
public:
    const char* Name() const override { return "prepare"; }
    const char* Help() const override { return "Prepare tmp.txt and tmp.bin from an S19 file"; }

    void AddArguments(CLI::App& command, CliOptions& options) override {
        AddPanelArgument(command, options);
        AddFileArguments(command, options);
        AddIgnoreChecksums(command, options);
        AddForOption(command, m_forLink, "Prepare without a device, for one of this kind (with --model)");
        command.add_option("--model", options.model, "The model to prepare for (with --for)")->type_name("MODEL");
    }

    std::string Finish(CliOptions& options) override {
        TakeForLink(m_forLink, options);
        // True when exactly one of the two was given: --for alone compares true with false,
        // --model alone false with true. Both or neither pass.
        if (options.forLink.has_value() != !options.model.empty()) {
            return "--for and --model go together";
        }
        // The text returned is the complaint; an empty one lets the command run.
        return options.forLink ? DeviceNamed(options) : std::string();
    }

    bool NeedsEntry(const CliOptions& options) const override { return !options.forLink; }

    RunVerdict OnDevice(DeviceRun& run) override {
        const CliOptions& options = run.Options();
        // The device is never opened on this way; link and model go along as the target instead.
        if (options.forLink) {
            run.Dialog().PrepareFirmware(run.Firmware(), options.file,
                                         {options.ignoreChecksums, CTestDlg::PreparationTarget{*options.forLink, options.model}});
            return run.FromResult(Operation::Prepare);
        }
        const bool opened = run.Open();
        // Called whether or not the device opened, but the result of the preparation counts only
        // if it did; otherwise the verdict is that of a device not opened.
        run.Dialog().PrepareFirmware(run.Firmware(), options.file, {options.ignoreChecksums, std::nullopt});
        return opened ? run.FromResult(Operation::Prepare) : run.NotOpened();
    }

private:
    // --for prepares without a device: an option that names one, or waits
    // for one, contradicts it. Two that name one contradict each other
    // first, as for every command.
    static std::string DeviceNamed(const CliOptions& options) {
        const std::pair<const char*, bool> named[] = {{"--path", !options.paths.empty()},
                                                      {"--serial", !options.serial.empty()},
                                                      {"--port", !options.port.empty()}};
        if (std::count_if(std::begin(named), std::end(named), [](const auto& option) { return option.second; }) > 1) {
            return {};
        }
        // At most one of the three is given by now, so the first found is the one to name:
        // --serial gives "--for prepares without a device, and --serial names one; give one".
        for (const auto& [name, given] : named) {
            if (given) {
                return std::string("--for prepares without a device, and ") + name + " names one; give one";
            }
        }
        if (!options.devices.empty()) {
            return "--for prepares without a device, and -d names one; give one";
        }
        // Looked at last, so an option that names a device is reported before --wait.
        if (!options.waitText.empty()) {
            return "--for prepares without a device, and --wait waits for one; give one";
        }
        return {};
    }

    std::string m_forLink;
};

}  // namespace

std::unique_ptr<CliCommand> MakePrepareCommand() { return std::make_unique<PrepareCommand>(); }
