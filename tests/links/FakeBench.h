#pragma once

#include "Bench.h"

namespace link_cases {

// Units in a fake hidraw root: a HID unit is an entry of upssim's own, a
// serial unit a pseudo-terminal whose port the root shows as the ttyACM port
// of a USB device with the unit's IDs. The Nth unit is plugged in at USB
// port 1-(N+1).
class FakeBench : public Bench {
public:
    std::string Root() const override { return m_root.string(); }
    bool RealKernel() const override { return false; }

protected:
    std::vector<std::string> PlaceArgs(const UnitSpec& wanted, std::size_t index) const override;
    void Locate(SimulatedUnit& unit, std::size_t index) override;

private:
    static std::string PortOf(std::size_t index) { return "1-" + std::to_string(index + 1); }

    std::filesystem::path m_root = m_logs.Path() / "root";
};

}  // namespace link_cases
