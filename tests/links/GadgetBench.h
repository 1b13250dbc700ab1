#pragma once

#include "Bench.h"

namespace link_cases {

// Units as USB gadgets (upssim --gadget), each on a controller of the
// kernel's dummy_hcd: the tool meets them through the kernel's own hidraw,
// usbhid, cdc-acm and tty drivers, in the system's own /sys and /dev.
class GadgetBench : public Bench {
public:
    std::string Root() const override { return "/"; }
    bool RealKernel() const override { return true; }

protected:
    std::vector<std::string> PlaceArgs(const UnitSpec& wanted, std::size_t index) const override;
    void Locate(SimulatedUnit& unit, std::size_t index) override;
};

}  // namespace link_cases
