#pragma once

#include <filesystem>
#include <string>

// A USB serial adapter as the kernel shows it below a root: the USB device
// at its port path (idVendor, idProduct, serial), its interface, the tty
// entry sys/class/tty/NAME linking there, and dev/NAME, a link to `node`
// (a pseudo-terminal's slave, so the port can be opened) or an empty file.
struct UsbSerialAdapter {
    std::string name = "ttyUSB0";
    std::string usbPort = "1-1";
    std::string ids = "0403:6001";
    std::string serial;
    std::string node;

    void AddTo(const std::filesystem::path& root) const;
};
