#include "cli/CliApp.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>

#include "base/SystemError.h"
#include "cli/CliParser.h"
#include "cli/DeviceRun.h"
#include "cli/JsonOutput.h"
#include "cli/MultiUnitRun.h"
#include "cli/ScanCommand.h"
#include "cli/SignalWatcher.h"
#include "cli/StopRequest.h"
#include "cli/TextOutput.h"

namespace {

constexpr const char* PROGRAM = "brevantolemory-cli";

int ReportUsageError(const CliParser::Parsed& parsed) {
    if (parsed.json) {
        JsonOutput output;
        output.Finish({"", parsed.exitCode, parsed.message}, {});
    } else {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", PROGRAM, parsed.message.c_str(), PROGRAM);
    }
    return parsed.exitCode;
}

std::unique_ptr<RunOutput> MakeOutput(const CliOptions& options) {
    if (options.json) {
        return std::make_unique<JsonOutput>(options.unit);
    }
    return std::make_unique<TextOutput>(options.command == CliOptions::Command::Status);
}

RunVerdict Execute(const CliOptions& options, RunOutput& output, StopRequest& stop, RunOutput::UnitVerdicts& units) {
    if (options.SeveralDevices()) {
        return MultiUnitRun(options, output, stop).Run(units);
    }
    if (options.command == CliOptions::Command::Scan) {
        return ScanCommand::Run(output);
    }
    return DeviceRun(options, output, stop).Run();
}

}  // namespace

int RunCli(int argc, char** argv) {
    StopRequest stop;
    SignalWatcher signals([&stop] { stop.Request(); });
    // A reader that goes away must not end the run before it closes its device.
    std::signal(SIGPIPE, SIG_IGN);

    const CliParser::Parsed parsed = CliParser::Parse(argc, argv);
    if (!parsed.options) {
        if (parsed.exitCode != 0) {
            return ReportUsageError(parsed);
        }
        std::fputs(parsed.message.c_str(), stdout);
        return 0;
    }
    const CliOptions& options = *parsed.options;
    if (!options.unit.empty()) {
        // A unit of a run on several devices ends with the run that started it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
    }
    const std::unique_ptr<RunOutput> output = MakeOutput(options);
    if (!options.workdir.empty() && ::chdir(options.workdir.c_str()) != 0) {
        const std::string reason = "cannot work in " + options.workdir + ": " + ErrnoText(errno);
        output->Note({}, reason);
        output->Finish({options.commandName, EXIT_USAGE, reason}, {});
        return EXIT_USAGE;
    }
    RunOutput::UnitVerdicts units;
    const RunVerdict verdict = Execute(options, *output, stop, units);
    output->Finish(verdict, units);
    return verdict.exit;
}
