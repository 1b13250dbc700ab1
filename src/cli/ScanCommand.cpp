// scan: one row per attached device, tab-separated: a hidraw entry as node,
// VID:PID, serial number, name, USB port path; a serial port as node and,
// when it hangs on USB, the same of its adapter. Under
// BREVANTOLEMORY_HIDRAW_ROOT like the HID link. No device is opened.
#include "cli/CliCommand.h"
#include "cli/EventJson.h"
#include "cli/RunOutput.h"
#include "link/DeviceScan.h"
#include "link/HidrawEnumeration.h"

namespace {

class ScanCommand : public CliCommand {
public:
    const char* Name() const override { return "scan"; }
    const char* Help() const override { return "Print the attached hidraw devices and serial ports"; }
    RunVerdict Run(const Context& context) override;
};

RunVerdict ScanCommand::Run(const Context& context) {
    RunOutput& output = context.output;
    for (const AttachedDevice& device : DeviceScan::Scan(HidrawRoot())) {
        const bool hid = device.kind == AttachedDevice::Kind::Hid;
        std::string text = device.node.string();
        nlohmann::ordered_json fields{{"kind", hid ? "hid" : "serial"}, {"node", EventJson::TextOf(text)}};
        if (device.ids) {
            text += "\t" + device.ids->Text();
            fields["vid_pid"] = device.ids->Text();
        }
        // Columns in the same places for both kinds; a serial port off USB has none.
        if (hid || device.ids) {
            text += "\t" + device.serial + "\t" + device.name + "\t" + device.usbPort;
            fields["serial"] = EventJson::TextOf(device.serial);
            fields["name"] = EventJson::TextOf(device.name);
            fields["port"] = EventJson::TextOf(device.usbPort);
        }
        output.Row(text, fields);
    }
    return {"scan", EXIT_OK, {}};
}

}  // namespace

std::unique_ptr<CliCommand> MakeScanCommand() { return std::make_unique<ScanCommand>(); }
