/*
 * Registers on a CLI11 command the arguments that the firmware commands share, and turns the text
 * of --for into a link value once parsing is done.
 */
#include "cli/FirmwareArguments.h"

#include <CLI/CLI.hpp>

#include "cli/CliOptions.h"
#include "firmware/TransferProfiles.h"

void AddPanelArgument(CLI::App& command, CliOptions& options) {
    const std::vector<std::string> panels = TransferProfiles::PanelNames();
    std::string panelNames;
    for (const std::string& panel : panels) {
        // The separator goes before every name but the first, so two panels A and B give the help
        // text "A or B".
        panelNames += (panelNames.empty() ? "" : " or ") + panel;
    }
    command.add_option("PANEL", options.panel, panelNames)->required()->check(CLI::IsMember(panels));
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
    // An empty text means --for was not given and leaves forLink unset; CLI::IsMember lets only
    // hid or serial through, so what is not hid is serial.
    if (!link.empty()) {
        options.forLink = link == "hid" ? LINK_HID : LINK_SERIAL;
    }
}
