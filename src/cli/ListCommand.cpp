// list: the device list, one row per entry: index, MODEL, INTERFACE, VID, PID.
#include <sstream>

#include "cli/CliCommand.h"
#include "cli/DeviceRun.h"
#include "cli/EventJson.h"
#include "dialog/CTestDlg.h"

namespace {

// Prints the dialog's device entries without opening any device, so it needs no entry chosen
// beforehand. Each entry becomes one row that carries the same five values twice: as tab-separated
// text for people and as named fields for JSON. The run always ends as succeeded, and an empty
// list simply prints no rows.
class ListCommand : public CliCommand {
public:
    const char* Name() const override { return "list"; }
    const char* Help() const override { return "Print the device list: index, MODEL, INTERFACE, VID, PID"; }
    bool NeedsEntry(const CliOptions&) const override { return false; }

    RunVerdict OnDevice(DeviceRun& run) override {
        // Counted by hand from 0, in the order in which the dialog holds the entries.
        int index = 0;
        for (const DeviceEntry& entry : run.Dialog().Devices()) {
            std::ostringstream row;
            row << index << '\t' << entry.model << '\t' << entry.interfaceName << '\t' << entry.vidText << '\t'
                << entry.pidText;
            // The text fields pass through EventJson::TextOf on their way to JSON, while the row
            // text takes them as they are.
            run.Output().Row(row.str(), {{"index", index},
                                         {"model", EventJson::TextOf(entry.model)},
                                         {"interface", EventJson::TextOf(entry.interfaceName)},
                                         {"vid", EventJson::TextOf(entry.vidText)},
                                         {"pid", EventJson::TextOf(entry.pidText)}});
            ++index;
        }
        return run.Succeeded();
    }
};

}  // namespace

std::unique_ptr<CliCommand> MakeListCommand() { return std::make_unique<ListCommand>(); }
