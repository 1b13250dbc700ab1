/*
 * Places units under the bench's own root, a HID unit through simulator options, a serial one by
 * an adapter entry added once its pseudo-terminal is known.
 */
#include "FakeBench.h"

#include "UsbSerialAdapter.h"

namespace link_cases {

std::vector<std::string> FakeBench::PlaceArgs(const UnitSpec& wanted, std::size_t index) const {
    if (wanted.link == LinkKind::Serial) {
        // A serial unit's IDs and serial number go into the adapter entry in Locate instead.
        return {};
    }
    std::vector<std::string> args = IdentityArgs(wanted);
    args.insert(args.end(), {"--root", m_root.string(), "--index", std::to_string(index), "--port-path", PortOf(index)});
    return args;
}

void FakeBench::Locate(SimulatedUnit& unit, std::size_t index) {
    unit.usbPort = PortOf(index);
    if (unit.wanted.link == LinkKind::Hid) {
        unit.node = (m_root / "dev" / ("hidraw" + std::to_string(index))).string();
        return;
    }
    // Named for its pseudo-terminal, as serial ports are locked by name
    // (/var/lock/LCK..ttyACM0) across every fake root.
    const std::string pty = unit.process->FirstLine();
    // A first line of /dev/pts/7 gives ttyACM7.
    const std::string name = "ttyACM" + pty.substr(pty.find_last_of('/') + 1);
    UsbSerialAdapter{name, unit.usbPort, unit.IdsText(), unit.wanted.serialNumber, pty}.AddTo(m_root);
    unit.node = (m_root / "dev" / name).string();
}

}  // namespace link_cases
