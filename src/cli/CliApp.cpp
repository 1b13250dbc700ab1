#include "cli/CliApp.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <memory>

#include <nlohmann/json.hpp>

#include "base/OutputStream.h"
#include "base/StandardDescriptors.h"
#include "base/SystemError.h"
#include "cli/CliCommand.h"
#include "cli/CliParser.h"
#include "cli/JsonOutput.h"
#include "cli/MultiUnitRun.h"
#include "cli/OutputWriter.h"
#include "cli/SignalWatcher.h"
#include "cli/StopRequest.h"
#include "cli/TextOutput.h"

namespace {

constexpr const char* PROGRAM = "brevantolemory-cli";
constexpr const char* READER_GONE = "stopped as the reader of the output went away";

// A unit of a run on several devices ends with the run that started it, at
// whatever moment that run dies: the death signal is armed first, then the
// parent is checked, as it may have died before.
bool StaysWithParent(const CliOptions& options) {
    if (options.unit.empty()) {
        return true;
    }
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    return options.unitParent == 0 || ::getppid() == options.unitParent;
}

// --help and --version, line by line: plain text, or with --json a line
// event for each and the result last.
RunVerdict Answer(const CliParser::Parsed& parsed, RunOutput& output) {
    std::string text = parsed.message;
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        output.Row(text.substr(start, end - start), nlohmann::ordered_json::object());
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return {parsed.answered, EXIT_OK, {}};
}

RunVerdict UsageError(const CliParser::Parsed& parsed, RunOutput& output, bool json) {
    if (!json) {
        output.Note({}, parsed.message + "\nTry '" + PROGRAM + " --help'.");
    }
    return {"", parsed.exitCode, parsed.message};
}

RunVerdict Execute(const CliOptions& options, RunOutput& output, StopRequest& stop, RunOutput::UnitVerdicts& units) {
    if (!options.workdir.empty() && ::chdir(options.workdir.c_str()) != 0) {
        const std::string reason = "cannot work in " + options.workdir + ": " + ErrnoText(errno);
        output.Note({}, reason);
        return {options.commandName, EXIT_USAGE, reason};
    }
    if (options.SeveralDevices()) {
        return MultiUnitRun(options, output, stop).Run(units);
    }
    return options.command->Run({options, output, stop});
}

}  // namespace

int RunCli(int argc, char** argv) {
    TakeClosedStandardDescriptors();
    StopRequest stop;
    SignalWatcher signals([&stop] { stop.Request(); });
    // A reader that goes away must not end the run before it closes its
    // device: the write says so, and the run stops as at a signal.
    std::signal(SIGPIPE, SIG_IGN);

    const CliParser::Parsed parsed = CliParser::Parse(argc, argv);
    if (parsed.options && !StaysWithParent(*parsed.options)) {
        return EXIT_FAILED;  // nobody is left to report to
    }
    const bool json = parsed.options ? parsed.options->json : parsed.json;
    OutputStream out(STDOUT_FILENO, "standard output");
    OutputStream err(STDERR_FILENO, "standard error");
    std::unique_ptr<RunOutput> shown;
    std::vector<OutputStream*> streams{&out};
    if (json) {
        shown = std::make_unique<JsonOutput>(out, parsed.options ? parsed.options->unit : std::string());
    } else {
        const bool variables = parsed.options && parsed.options->command->PrintsVariables();
        shown = std::make_unique<TextOutput>(out, err, variables);
        streams.push_back(&err);
    }
    OutputWriter writer(*shown, streams, err, json);
    writer.OnReaderGone([&stop] { stop.Request(READER_GONE); });

    RunOutput::UnitVerdicts units;
    RunVerdict verdict;
    if (!parsed.options) {
        verdict = parsed.exitCode == 0 ? Answer(parsed, writer) : UsageError(parsed, writer, json);
    } else {
        verdict = Execute(*parsed.options, writer, stop, units);
    }
    return writer.Conclude(std::move(verdict), units, stop).exit;
}
