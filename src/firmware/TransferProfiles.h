#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/TransferProfile.h"

// The transfers the tool knows, one row each, and how the front ends find a
// row: by the firmware and the link, by the panel's "Update Firmware"
// button, by the panel's name. Every lookup takes the rows to search, so
// that a test can offer a transfer of its own.
class TransferProfiles {
public:
    using Rows = std::span<const TransferProfile* const>;

    static const TransferProfile& UpsHid();
    static const TransferProfile& Card();
    static const TransferProfile& UpsSerial();
    // The three, in the order they are listed.
    static Rows All();

    // The transfer of this firmware over this link; null when there is none.
    static const TransferProfile* Of(FirmwareKind firmware, LinkMode link, Rows rows = All());
    // Whose rows a preparation builds: the firmware's own over the link, or,
    // where it has none there, the UPS's (over RS232 either panel prepares
    // the UPS's rows). Null when the link has neither.
    static const TransferProfile* PreparedFor(FirmwareKind firmware, LinkMode link, Rows rows = All());
    // What the panel's "Update Firmware" starts while this link is open; null: nothing.
    static const TransferProfile* StartedBy(int updateButton, LinkMode link, Rows rows = All());
    // The firmware that the panel of this name updates.
    static std::optional<FirmwareKind> FirmwareOfPanel(std::string_view panel, Rows rows = All());
    // The names of the panels, each once, in the order of the rows.
    static std::vector<std::string> PanelNames(Rows rows = All());
};
