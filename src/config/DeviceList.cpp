#include "config/DeviceList.h"

// Placeholder until the INI reader lands.
DeviceList LoadDeviceListFile(const std::filesystem::path&) {
    DeviceList list;
    DeviceEntry entry;
    entry.vid = CARD_VENDOR_ID;
    entry.pid = 75;
    entry.vidText = "0x1209";
    entry.pidText = "0x4b";
    entry.model = "TR48K";
    entry.interfaceName = "HID";
    list.entries.push_back(entry);
    return list;
}

std::string ComPortDevice(const ComPortMap&, int) { return {}; }
