// open: the device opened and closed again, which tells whether it is there.
#include "cli/CliCommand.h"
#include "cli/DeviceRun.h"

namespace {

class OpenCommand : public CliCommand {
public:
    const char* Name() const override { return "open"; }
    const char* Help() const override { return "Open the device and close it again"; }
    RunVerdict OnDevice(DeviceRun& run) override { return run.Open() ? run.Succeeded() : run.NotOpened(); }
};

}  // namespace

std::unique_ptr<CliCommand> MakeOpenCommand() { return std::make_unique<OpenCommand>(); }
