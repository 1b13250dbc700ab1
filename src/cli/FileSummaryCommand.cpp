/*
 * Reads an S19 file into a summary, shows it as rows, and derives the exit code from whether
 * something in it could be sent.
 */
#include "cli/FileSummaryCommand.h"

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

}  // namespace

RunVerdict FileSummaryCommand::Run(const CliOptions& options, RunOutput& output) {
    const FirmwareSummary summary =
        FirmwareSummary::Of(options.file, {options.forLink, options.model, options.ignoreChecksums});
    const std::vector<std::string> lines = SummaryText::Lines(summary);
    // JSON gets a single row, the first text line with the summary object beside it. front() needs
    // at least one line, even for a refused file.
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
