#include "cli/FirmwareArguments.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "cli/CliOptions.h"
#include "firmware/TransferProfiles.h"

namespace {

// What names the card's firmware besides its panel's name.
constexpr const char* CARD_WORD = "card";

// The panel's name as the rows of the transfers have it; "card" names the
// panel whose firmware is the card's.
CLI::Validator PanelValidator() {
    return CLI::Validator(
        [](std::string& word) {
            const std::vector<std::string> panels = TransferProfiles::PanelNames();
            for (const std::string& panel : panels) {
                if (word == CARD_WORD && TransferProfiles::FirmwareOfPanel(panel) == FirmwareKind::Card) {
                    word = panel;
                }
            }
            if (std::find(panels.begin(), panels.end(), word) != panels.end()) {
                return std::string();
            }
            std::string names;
            for (const std::string& panel : panels) {
                names += panel + ", ";
            }
            names.resize(names.size() - 2);
            return "must be " + names + " or " + CARD_WORD + " (the USB card's firmware), not '" + word + "'";
        },
        "");
}

}  // namespace

void AddPanelArgument(CLI::App& command, CliOptions& options) {
    command
        .add_option("PANEL", options.panel,
                    "Whose firmware: ups for the UPS's, usb or card for the USB card's")
        ->required()
        ->transform(PanelValidator());
}

void AddFileArguments(CLI::App& command, CliOptions& options) {
    command.add_option("FILE", options.file, "The S19 file")->required();
}

void AddIgnoreChecksums(CLI::App& command, CliOptions& options) {
    command.add_flag("--ignore-checksums", options.ignoreChecksums,
                     "Use records whose checksum, length or count is wrong as they are read");
}

void AddForOption(CLI::App& command, std::string& link, const std::string& help) {
    command.add_option("--for", link, help)->type_name("hid|serial")->check(CLI::IsMember({"hid", "serial"}));
}

void TakeForLink(const std::string& link, CliOptions& options) {
    if (!link.empty()) {
        options.forLink = link == "hid" ? LINK_HID : LINK_SERIAL;
    }
}
