/*
 * Starts one simulator process per unit and keeps the units in the order they were added. Add
 * joins the common options, the subclass's PlaceArgs and the case's own, starts the process, then
 * lets Locate fill in where the tool finds the unit.
 */
#include "Bench.h"

#include <cstdio>

namespace link_cases {

std::string SimulatedUnit::IdsText() const {
    char text[16];
    // The mask keeps the ID to four hex digits, so the text is 9 characters and fits.
    std::snprintf(text, sizeof text, "1209:%04x", wanted.productId & 0xFFFFU);
    return text;
}

Bench::Bench() {
    std::filesystem::permissions(m_logs.Path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                    std::filesystem::perms::group_exec |
                                                    std::filesystem::perms::others_read |
                                                    std::filesystem::perms::others_exec);
}

SimulatedUnit& Bench::Add(const UnitSpec& wanted) {
    // Taken before the unit is stored, so the first gets 0 and records to received0 and frames0.
    const std::size_t index = m_units.size();
    auto unit = std::make_unique<SimulatedUnit>();
    unit->wanted = wanted;
    unit->received = m_logs.Path() / ("received" + std::to_string(index));
    unit->frames = m_logs.Path() / ("frames" + std::to_string(index));
    std::vector<std::string> args{wanted.link == LinkKind::Hid ? "hid" : "serial", "--record", unit->received.string(),
                                  "--frame-log", unit->frames.string()};
    if (wanted.link == LinkKind::Hid) {
        // The card's reports: 8 data bytes in, 32 out.
        args.insert(args.end(), {"--output-size", "33"});
    }
    for (std::string& arg : PlaceArgs(wanted, index)) {
        args.push_back(std::move(arg));
    }
    args.insert(args.end(), wanted.options.begin(), wanted.options.end());
    unit->process = std::make_unique<UpssimProcess>(args);
    Locate(*unit, index);
    // The vector moves only pointers when it grows, so references returned earlier stay valid.
    m_units.push_back(std::move(unit));
    return *m_units.back();
}

std::vector<std::string> Bench::IdentityArgs(const UnitSpec& wanted) {
    std::vector<std::string> args{"--pid", std::to_string(wanted.productId)};
    if (!wanted.serialNumber.empty()) {
        args.insert(args.end(), {"--serial-number", wanted.serialNumber});
    }
    return args;
}

void Bench::StopAll() {
    // The units stay listed, so a case can still read their files.
    for (const auto& unit : m_units) {
        unit->Stop();
    }
}

}  // namespace link_cases
