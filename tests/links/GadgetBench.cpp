#include "GadgetBench.h"

#include "link/UsbAncestry.h"

namespace link_cases {

std::vector<std::string> GadgetBench::PlaceArgs(const UnitSpec& wanted, std::size_t) const {
    std::vector<std::string> args = IdentityArgs(wanted);
    args.push_back("--gadget");
    return args;
}

// upssim names the node once the host has enumerated the gadget; its USB
// port path is where sysfs puts it.
void GadgetBench::Locate(SimulatedUnit& unit, std::size_t) {
    unit.node = unit.process->FirstLine();
    const std::filesystem::path name = std::filesystem::path(unit.node).filename();
    const char* classDir = unit.wanted.link == LinkKind::Hid ? "/sys/class/hidraw" : "/sys/class/tty";
    const std::optional<UsbParent> usb = FindUsbParent("/", std::filesystem::path(classDir) / name);
    unit.usbPort = usb ? usb->portPath : std::string();
}

}  // namespace link_cases
