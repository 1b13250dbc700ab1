#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "UpssimProcess.h"

namespace link_cases {

enum class LinkKind { Hid, Serial };

// One simulated unit a case asks for: its link, its identity and the
// simulator's options beyond them.
struct UnitSpec {
    LinkKind link;
    std::string serialNumber;  // none when empty
    unsigned productId = 75;
    std::vector<std::string> options;

    explicit UnitSpec(LinkKind kind) : link(kind) {}
    UnitSpec& Serial(std::string text) {
        serialNumber = std::move(text);
        return *this;
    }
    UnitSpec& Product(unsigned id) {
        productId = id;
        return *this;
    }
    UnitSpec& Options(std::vector<std::string> more) {
        options = std::move(more);
        return *this;
    }
};

// A unit that runs: the simulator, the node the tool opens, its USB port
// path, and the files where the simulator records what it received.
struct SimulatedUnit {
    UnitSpec wanted{LinkKind::Hid};
    std::unique_ptr<UpssimProcess> process;
    std::string node;
    std::string usbPort;
    std::filesystem::path received;  // every byte, as it came
    std::filesystem::path frames;    // every firmware frame

    // Stops the simulator, so that it has recorded all it was sent.
    void Stop() { process->Stop(); }
    // "1209:004b", as scan shows it.
    std::string IdsText() const;
};

// Where the link cases run: units played by upssim, and the system the tool
// meets them in. Two benches share the cases: the fake hidraw root with
// pseudo-terminals, and USB gadgets against the kernel's own drivers.
class Bench {
public:
    // Its folder may be read by every user: a case runs the tool as another.
    Bench();
    virtual ~Bench() = default;

    // Starts a unit and waits until the tool can find it.
    SimulatedUnit& Add(const UnitSpec& wanted);
    SimulatedUnit& Unit(std::size_t index) { return *m_units.at(index); }
    void StopAll();

    // What BREVANTOLEMORY_HIDRAW_ROOT is to be for the tool.
    virtual std::string Root() const = 0;
    // Whether the units are devices of the kernel (gadgets), not fakes.
    virtual bool RealKernel() const = 0;

protected:
    // The simulator's options that place a unit on the bench.
    virtual std::vector<std::string> PlaceArgs(const UnitSpec& wanted, std::size_t index) const = 0;
    // Fills in the unit's node and USB port path once its simulator runs.
    virtual void Locate(SimulatedUnit& unit, std::size_t index) = 0;
    // The simulator's options for the unit's USB identity.
    static std::vector<std::string> IdentityArgs(const UnitSpec& wanted);

    TempDir m_logs;

private:
    std::vector<std::unique_ptr<SimulatedUnit>> m_units;
};

}  // namespace link_cases
