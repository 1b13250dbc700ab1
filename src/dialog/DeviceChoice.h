#pragma once

#include <string>

// Which device "Open Device" takes for the selected entry: by default the
// entry's own (its VID/PID, its COM port); a path names the hidraw node or
// serial device instead; a serial number or a USB port path ("1-2.3") picks
// among the attached units the entry matches. The entry still gives the model.
struct DeviceChoice {
    std::string path;
    std::string serial;
    std::string usbPort;
};
