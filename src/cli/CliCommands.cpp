/*
 * Gathers the factory functions of the commands in one table, declared here by hand so that no
 * command needs a header. The table holds pointers, so a command exists only once its maker is
 * called.
 */
#include "cli/CliCommands.h"

// What each command's own file makes.
std::unique_ptr<CliCommand> MakeListCommand();
std::unique_ptr<CliCommand> MakeScanCommand();
std::unique_ptr<CliCommand> MakeOpenCommand();
std::unique_ptr<CliCommand> MakeStatusCommand();
std::unique_ptr<CliCommand> MakeSendCommand();
std::unique_ptr<CliCommand> MakeCycleCommand();
std::unique_ptr<CliCommand> MakeBatteryTestCommand();
std::unique_ptr<CliCommand> MakePrepareCommand();
std::unique_ptr<CliCommand> MakeUpdateCommand();
std::unique_ptr<CliCommand> MakeFileSummaryCommand();

const std::vector<CliCommandMaker>& CliCommands() {
    // Built on the first call; the returned reference stays valid afterwards.
    static const std::vector<CliCommandMaker> commands{
        MakeListCommand,   MakeScanCommand,   MakeOpenCommand,    MakeStatusCommand, MakeSendCommand,
        MakeCycleCommand,  MakeBatteryTestCommand, MakePrepareCommand, MakeUpdateCommand, MakeFileSummaryCommand,
    };
    return commands;
}
