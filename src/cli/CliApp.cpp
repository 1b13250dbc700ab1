#include "cli/CliApp.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "base/BuildVersion.h"
#include "cli/SignalWatcher.h"
#include "cli/TerminalView.h"
#include "dialog/CTestDlg.h"
#include "dialog/ControlIds.h"

namespace {

struct CliOptions {
    int device = 0;
    std::string panel;  // "ups" or "usb"
    std::string file;
    bool protectSection = false;
    std::string text;
    bool noCr = false;
    std::string select;
    bool selectGiven = false;
    double seconds = 0;
};

// Set from the signal thread, waited for by the run; while an action is
// registered, a request also runs it (it presses the button that stops the
// work in progress).
class StopRequest {
public:
    void Request() {
        std::lock_guard lock(m_mutex);
        m_requested = true;
        if (m_action) {
            m_action();
        }
        m_changed.notify_all();
    }
    void SetAction(std::function<void()> action) {
        std::lock_guard lock(m_mutex);
        m_action = std::move(action);
        if (m_requested && m_action) {
            m_action();
        }
    }
    // Waits until the time is up or a stop is requested.
    void WaitFor(std::chrono::duration<double> time) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, time, [this] { return m_requested; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_requested = false;
    std::function<void()> m_action;
};

// The cycle's check boxes by caption ("Q1", "Lf ?", ...).
const std::map<std::string, int>& CycleCheckBoxes() {
    static const std::map<std::string, int> boxes = [] {
        std::map<std::string, int> byCaption;
        for (const CTestDlg::PresetCommand& preset : CTestDlg::Presets()) {
            byCaption.emplace(preset.caption, preset.checkBox);
        }
        return byCaption;
    }();
    return boxes;
}

int RunList(CTestDlg& dialog) {
    int index = 0;
    for (const DeviceEntry& entry : dialog.Devices()) {
        std::printf("%d\t%s\t%s\t%s\t%s\n", index++, entry.model.c_str(), entry.interfaceName.c_str(),
                    entry.vidText.c_str(), entry.pidText.c_str());
    }
    return EXIT_OK;
}

int RunSend(CTestDlg& dialog, TerminalView& view, const CliOptions& options) {
    view.SetControlText(ctl::IDC_COMMAND_EDIT, options.text);
    view.SetCheck(ctl::IDC_ADD_CR, !options.noCr);
    dialog.OnSendCommand();
    dialog.JoinWorkers();
    return dialog.LastReply().answered ? EXIT_OK : EXIT_FAILED;
}

int RunCycle(CTestDlg& dialog, TerminalView& view, const CliOptions& options, StopRequest& stop) {
    if (options.selectGiven) {
        for (const auto& [caption, id] : CycleCheckBoxes()) {
            view.SetCheck(id, false);
        }
        std::stringstream list(options.select);
        std::string caption;
        while (std::getline(list, caption, ',')) {
            view.SetCheck(CycleCheckBoxes().at(caption), true);
        }
    }
    dialog.OnBeginAutoSend();
    stop.WaitFor(std::chrono::duration<double>(options.seconds));
    dialog.OnStopAutoSend();
    dialog.JoinWorkers();
    return EXIT_OK;
}

bool IsUpsPanel(const CliOptions& options) { return options.panel == "ups"; }

int RunPrepare(CTestDlg& dialog, TerminalView& view, const CliOptions& options) {
    view.SetFileDialogAnswer(options.file);
    if (IsUpsPanel(options)) {
        dialog.OnSelectUpsFirmware();
    } else {
        dialog.OnSelectUsbFirmware();
    }
    return dialog.LastPreparation().ready ? EXIT_OK : EXIT_FAILED;
}

int RunUpdate(CTestDlg& dialog, TerminalView& view, const CliOptions& options, StopRequest& stop) {
    if (RunPrepare(dialog, view, options) != EXIT_OK) {
        return EXIT_FAILED;
    }
    if (options.protectSection) {
        view.SetCheck(ctl::IDC_PROTECT_SECTION, true);
        dialog.OnUpdateProtectSection();
    }
    stop.SetAction([&dialog] {
        dialog.OnCancelUpdate();
        dialog.AbortTransfer();
    });
    if (IsUpsPanel(options)) {
        dialog.OnUpsUpdateFirmware();
    } else {
        dialog.OnCardUpdateFirmware();
    }
    dialog.JoinWorkers();
    stop.SetAction(nullptr);
    return dialog.LastTransfer().succeeded ? EXIT_OK : EXIT_FAILED;
}

// Every command but list presses "Open Device" first, does its work whether
// the device opened or not (the dialog reports what it cannot do), and
// presses "Close Device" at the end if the device was opened.
int RunOnDevice(CTestDlg& dialog, TerminalView& view, const CLI::App& command, const CliOptions& options,
                StopRequest& stop) {
    if (options.device >= view.DeviceItemCount()) {
        std::fprintf(stderr, "brevantolemory-cli: there is no device %d in the device list\n", options.device);
        return EXIT_USAGE;
    }
    view.SelectDevice(options.device);
    dialog.OnOpenDevice();
    const bool opened = dialog.LinkModeValue() != LINK_NONE;
    int result = opened ? EXIT_OK : EXIT_FAILED;
    if (command.get_name() == "send") {
        result = RunSend(dialog, view, options);
    } else if (command.get_name() == "cycle") {
        result = opened ? RunCycle(dialog, view, options, stop) : EXIT_FAILED;
    } else if (command.get_name() == "prepare") {
        result = RunPrepare(dialog, view, options);
    } else if (command.get_name() == "update") {
        result = RunUpdate(dialog, view, options, stop);
    }
    if (opened) {
        dialog.OnCloseDevice();
    }
    return result;
}

std::string CaptionList() {
    std::string captions;
    for (const auto& [caption, id] : CycleCheckBoxes()) {
        captions += (captions.empty() ? "" : ", ") + caption;
    }
    return captions;
}

}  // namespace

int RunCli(int argc, char** argv) {
    StopRequest stop;
    SignalWatcher signals([&stop] { stop.Request(); });

    CLI::App app{"Service and test tool for UPS devices and their USB card", "brevantolemory-cli"};
    CliOptions options;
    app.set_version_flag("--version", std::string("brevantolemory-cli ") + BUILD_VERSION);
    app.add_option("--device", options.device, "Index of the device list entry to use")
        ->check(CLI::NonNegativeNumber);
    app.require_subcommand(1, 1);
    app.add_subcommand("list", "Print the device list");
    app.add_subcommand("open", "Open the selected device and close it again");
    CLI::App* send = app.add_subcommand("send", "Send one UPS command and print the reply");
    send->add_flag("--no-cr", options.noCr, "Do not append a carriage return");
    send->add_option("TEXT", options.text, "The command, at most 32 characters")
        ->required()
        ->check(CLI::Validator(
            [](std::string& text) {
                return text.size() > static_cast<std::size_t>(CTestDlg::COMMAND_MAX_CHARS)
                           ? std::string("the command holds more than 32 characters")
                           : std::string();
            },
            "at most 32 characters"));
    CLI::App* cycle = app.add_subcommand("cycle", "Run the automatic command cycle");
    cycle->add_option("--select", options.select, "Comma-separated captions of the commands: " + CaptionList())
        ->check(CLI::Validator(
            [](std::string& list) {
                std::stringstream captions(list);
                std::string caption;
                while (std::getline(captions, caption, ',')) {
                    if (CycleCheckBoxes().count(caption) == 0) {
                        return "unknown command caption '" + caption + "'";
                    }
                }
                return std::string();
            },
            "captions"));
    cycle->add_option("--seconds", options.seconds, "How long the cycle runs")->required()->check(CLI::NonNegativeNumber);

    CLI::App* prepare = app.add_subcommand("prepare", "Prepare tmp.txt and tmp.bin from an S19 file");
    CLI::App* update = app.add_subcommand("update", "Prepare an S19 file and update the firmware with it");
    for (CLI::App* firmware : {prepare, update}) {
        firmware->add_option("PANEL", options.panel, "ups or usb")->required()->check(CLI::IsMember({"ups", "usb"}));
        firmware->add_option("FILE", options.file, "The S19 file")->required();
    }
    update->add_flag("--protect-section", options.protectSection, "Tick \"Update Protect Section\" first");

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "brevantolemory-cli: " << e.what() << "\n"
                  << "usage: brevantolemory-cli [--device N] list|open|send|cycle|prepare|update ...\n";
        return EXIT_USAGE;
    }
    options.selectGiven = cycle->count("--select") > 0;

    TerminalView view;
    CTestDlg dialog(view);
    dialog.OnInitDialog();
    const CLI::App& command = *app.get_subcommands().front();
    const int result = command.get_name() == "list" ? RunList(dialog)
                                                    : RunOnDevice(dialog, view, command, options, stop);
    dialog.CloseDialog();
    return result;
}
