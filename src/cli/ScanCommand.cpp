/*
 * Gives each attached device to the output as a row of tab-separated text together with JSON
 * fields, in the order of the scan. It ends with EXIT_OK even when no device is found.
 */
#include "cli/ScanCommand.h"

#include "cli/EventJson.h"
#include "link/DeviceScan.h"
#include "link/HidrawEnumeration.h"

RunVerdict ScanCommand::Run(RunOutput& output) {
    for (const AttachedDevice& device : DeviceScan::Scan(HidrawRoot())) {
        const bool hid = device.kind == AttachedDevice::Kind::Hid;
        std::string text = device.node.string();
        // The node is converted here, while text still holds nothing else; the columns are
        // appended to it below.
        nlohmann::ordered_json fields{{"kind", hid ? "hid" : "serial"}, {"node", EventJson::TextOf(text)}};
        if (device.ids) {
            text += "\t" + device.ids->Text();
            fields["vid_pid"] = device.ids->Text();
        }
        // Columns in the same places for both kinds; a serial port off USB has none.
        if (hid || device.ids) {
            // The row keeps the device's bytes as they are. The JSON fields go through TextOf,
            // since JSON strings must be valid UTF-8.
            text += "\t" + device.serial + "\t" + device.name + "\t" + device.usbPort;
            fields["serial"] = EventJson::TextOf(device.serial);
            fields["name"] = EventJson::TextOf(device.name);
            fields["port"] = EventJson::TextOf(device.usbPort);
        }
        output.Row(text, fields);
    }
    return {"scan", EXIT_OK, {}};
}
