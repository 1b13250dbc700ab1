// inspect: what an S19 file holds and what each update would send of it,
// without a device and without writing a file. Text: the summary's lines on
// standard output, what keeps the file from use on standard error. JSON: one
// line event whose "summary" holds every figure, then the result. Fails
// (exit 1) when the file is refused or no update can be prepared from it.
#include <CLI/CLI.hpp>

#include "cli/CliCommand.h"
#include "cli/CliOptions.h"
#include "cli/FirmwareArguments.h"
#include "cli/RunOutput.h"
#include "cli/SummaryJson.h"
#include "cli/SummaryText.h"
#include "firmware/FirmwareSummary.h"

namespace {

// Why nothing of the file would be sent; empty when something would.
std::string Refusal(const FirmwareSummary& summary) {
    // A fault outranks the rest. Bad records refuse the file by themselves only when no update was
    // found; with updates present, Usable() decides.
    if (summary.fault) {
        return *summary.fault;
    }
    if (summary.badRecords && summary.updates.empty()) {
        return "Bad S19 record, " + *summary.badRecords + "; the file may be damaged (--ignore-checksums: use its "
               "records as they are read)";
    }
    return summary.Usable() ? std::string() : "none of these updates can be prepared from the file";
}

class FileSummaryCommand : public CliCommand {
public:
    const char* Name() const override { return "inspect"; }
    const char* Help() const override {
        return "Tell what an S19 file holds and what each update would send of it; no device, no file written";
    }

    void AddArguments(CLI::App& command, CliOptions& options) override {
        AddFileArguments(command, options);
        AddForOption(command, m_forLink, "Only the updates over this link (default both)");
        command.add_option("--model", options.model, "For this model only (default: both families)")
            ->type_name("MODEL");
        AddIgnoreChecksums(command, options);
    }

    std::string Finish(CliOptions& options) override {
        TakeForLink(m_forLink, options);
        return {};
    }

    RunVerdict Run(const Context& context) override;

private:
    std::string m_forLink;
};

RunVerdict FileSummaryCommand::Run(const Context& context) {
    const CliOptions& options = context.options;
    RunOutput& output = context.output;
    const FirmwareSummary summary =
        FirmwareSummary::Of(options.file, {options.forLink, options.model, options.ignoreChecksums});
    const std::vector<std::string> lines = SummaryText::Lines(summary);
    if (options.json) {
        output.Row(lines.front(), {{"summary", SummaryJson::Of(summary)}});
    } else {
        for (const std::string& line : lines) {
            output.Row(line, nlohmann::ordered_json::object());
        }
    }
    const std::string refusal = Refusal(summary);
    if (refusal.empty()) {
        return {options.commandName, EXIT_OK, {}};
    }
    output.Note(options.unit, refusal);
    return {options.commandName, EXIT_FAILED, refusal};
}

}  // namespace

std::unique_ptr<CliCommand> MakeFileSummaryCommand() { return std::make_unique<FileSummaryCommand>(); }
