/*
 * Turns one command line into calls on the same dialog class that a user interface would drive,
 * with a terminal view standing in for the screen. Arguments are parsed before the dialog exists,
 * so help and usage errors end the run without touching any device. After that the dialog is
 * initialised, the one subcommand runs, and the dialog is closed whatever the result. The
 * subcommand's outcome becomes the exit code.
 */
#include "app/cli/CliApp.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <string>

#include "app/cli/TerminalView.h"
#include "ui/CTestDlg.h"

namespace {

struct CliOptions {
    int device = 0;
};

int RunList(CTestDlg& dialog) {
    int index = 0;
    for (const DeviceEntry& entry : dialog.Devices()) {
        std::printf("%d\t%s\t%s\t%s\t%s\n", index++, entry.model.c_str(), entry.interfaceName.c_str(),
                    entry.vidText.c_str(), entry.pidText.c_str());
    }
    return EXIT_OK;
}

// Selects the entry as the combo box would; false when there is no such entry.
bool SelectDevice(TerminalView& view, int device) {
    if (device < 0 || device >= view.DeviceItemCount()) {
        std::fprintf(stderr, "brevantolemory-cli: there is no device %d in the device list\n", device);
        return false;
    }
    view.SelectDevice(device);
    return true;
}

// OnOpenDevice returns nothing used here, so success is read from the link mode: LINK_NONE
// afterwards means no link was opened and there is nothing to close.
int RunOpen(CTestDlg& dialog) {
    dialog.OnOpenDevice();
    if (dialog.LinkModeValue() == LINK_NONE) {
        return EXIT_FAILED;
    }
    dialog.OnCloseDevice();
    return EXIT_OK;
}

}  // namespace

int RunCli(int argc, char** argv) {
    CLI::App app{"Service and test tool for UPS devices and their USB card", "brevantolemory-cli"};
    CliOptions options;
    app.add_option("--device", options.device, "Index of the device list entry to use")
        ->check(CLI::NonNegativeNumber);
    app.require_subcommand(1, 1);
    CLI::App* list = app.add_subcommand("list", "Print the device list");
    CLI::App* open = app.add_subcommand("open", "Open the selected device and close it again");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "brevantolemory-cli: " << e.what() << "\n"
                  << "usage: brevantolemory-cli [--device N] list|open|send|cycle|prepare|update ...\n";
        return EXIT_USAGE;
    }

    TerminalView view;
    CTestDlg dialog(view);
    dialog.OnInitDialog();
    int result = EXIT_OK;
    // Listing comes before the selection, so it works even with an empty device list, where the
    // default index 0 would be refused.
    if (list->parsed()) {
        result = RunList(dialog);
    } else if (!SelectDevice(view, options.device)) {
        result = EXIT_USAGE;
    } else if (open->parsed()) {
        result = RunOpen(dialog);
    }
    dialog.CloseDialog();
    return result;
}
