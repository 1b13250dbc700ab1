#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/RunVerdict.h"

namespace CLI {
class App;
}
class DeviceRun;
class RunOutput;
class StopRequest;
struct CliOptions;

// One command of brevantolemory-cli: its word and help, its own arguments,
// what they need beyond the parser's checks, and its work. Each is a file of
// its own that makes it, and a row of the registry (CliCommands.cpp); the
// parser, the run on several devices and the run itself ask it, never a
// list of names. A command lives for the run, so its own arguments may be
// members of its own.
//
// A command that keeps Run as it is works on a device: DeviceRun enters the
// unit's folder, opens the device of the list (its entry chosen first),
// calls OnDevice and closes the device again.
class CliCommand {
public:
    virtual ~CliCommand() = default;

    virtual const char* Name() const = 0;
    virtual const char* Help() const = 0;
    // Adds its arguments to its subcommand, read into `options` or into the
    // command's own members.
    virtual void AddArguments(CLI::App& command, CliOptions& options);
    // After parsing: the values its arguments stand for, and what they ask
    // that does not hang together; the usage error, or empty.
    virtual std::string Finish(CliOptions& options);

    // --prometheus: it writes the unit's variables there.
    virtual bool WritesPrometheus() const { return false; }
    // status: the decoded Q1 variables are printed as "name: value" lines.
    virtual bool PrintsVariables() const { return false; }
    // It runs on several devices at once, each unit's process with these
    // arguments of the command's (its word first).
    virtual bool TakesSeveralDevices() const { return false; }
    virtual std::vector<std::string> UnitArguments(const CliOptions& options) const;
    // A stop is how it is meant to end (the cycle): it stops its work itself
    // and the run still succeeds.
    virtual bool MeantToBeStopped() const { return false; }
    // Whether it works with an entry of the device list chosen and waited for.
    virtual bool NeedsEntry(const CliOptions& options) const;

    struct Context {
        const CliOptions& options;
        RunOutput& output;
        StopRequest& stop;
    };
    // The whole run; by default on a device, through DeviceRun.
    virtual RunVerdict Run(const Context& context);
    // The work once the device is chosen (and not yet opened: the command
    // opens it through the run when it needs it open).
    virtual RunVerdict OnDevice(DeviceRun& run);
};

using CliCommandMaker = std::unique_ptr<CliCommand> (*)();
