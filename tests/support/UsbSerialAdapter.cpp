/*
 * Lays out a USB serial port as sysfs and dev entries below a root, with the links that lead from
 * sys/class/tty to the USB ids.
 */
#include "UsbSerialAdapter.h"

#include "devsim/WriteFileBelow.h"

namespace fs = std::filesystem;

void UsbSerialAdapter::AddTo(const fs::path& root) const {
    const std::string usb = "sys/devices/pci0000:00/usb" + usbPort.substr(0, usbPort.find('-')) + "/" + usbPort;
    devsim::WriteFileBelow(root, usb + "/idVendor", ids.substr(0, 4) + "\n");
    devsim::WriteFileBelow(root, usb + "/idProduct", ids.substr(5) + "\n");
    if (!serial.empty()) {
        devsim::WriteFileBelow(root, usb + "/serial", serial + "\n");
    }
    const std::string port = usb + "/" + usbPort + ":1.0/" + name;
    const fs::path tty = root / port / "tty" / name;
    fs::create_directories(tty);
    // Resolved from the link's own folder: three levels up is the interface folder, and its child
    // of this name is the port.
    fs::create_symlink("../../../" + name, tty / "device");
    fs::create_directories(root / "sys/class/tty");
    fs::create_symlink(fs::relative(tty, root / "sys/class/tty"), root / "sys/class/tty" / name);
    if (node.empty()) {
        devsim::WriteFileBelow(root, "dev/" + name, "");
    } else {
        fs::create_directories(root / "dev");
        fs::create_symlink(node, root / "dev" / name);
    }
}
