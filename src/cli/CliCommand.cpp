/*
 * Gives a command its defaults: Run passes the command itself to a DeviceRun, which calls back
 * into OnDevice, and a command that overrides neither ends with a usage failure there.
 */
#include "cli/CliCommand.h"

#include "cli/CliOptions.h"
#include "cli/DeviceRun.h"

void CliCommand::AddArguments(CLI::App&, CliOptions&) {}

std::string CliCommand::Finish(CliOptions&) { return {}; }

std::vector<std::string> CliCommand::UnitArguments(const CliOptions&) const { return {Name()}; }

bool CliCommand::NeedsEntry(const CliOptions&) const { return true; }

RunVerdict CliCommand::Run(const Context& context) { return DeviceRun(context.options, context.output, context.stop, *this).Run(); }

RunVerdict CliCommand::OnDevice(DeviceRun& run) { return run.Failure(EXIT_USAGE, std::string(Name()) + " does not run on a device"); }
