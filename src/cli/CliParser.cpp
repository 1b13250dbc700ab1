#include "cli/CliParser.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

#include "base/BuildVersion.h"
#include "cli/ExitCodes.h"
#include "dialog/DialogForm.h"
#include "firmware/TransferProfiles.h"

namespace {

constexpr const char* PROGRAM = "brevantolemory-cli";

const std::set<std::string>& CycleCaptions() {
    static const std::set<std::string> captions = [] {
        std::set<std::string> all;
        for (const PresetCommand& preset : DialogForm::Presets()) {
            all.insert(preset.caption);
        }
        return all;
    }();
    return captions;
}

std::string CaptionList() {
    std::string list;
    for (const PresetCommand& preset : DialogForm::Presets()) {
        list += (list.empty() ? "" : ", ") + std::string(preset.caption);
    }
    return list;
}

CLI::Validator CaptionsValidator() {
    return CLI::Validator(
        [](std::string& list) {
            std::stringstream captions(list);
            std::string caption;
            while (std::getline(captions, caption, ',')) {
                if (CycleCaptions().count(caption) == 0) {
                    return "unknown command caption '" + caption + "'";
                }
            }
            return std::string();
        },
        "LIST");
}

// A number of seconds that is finite, not negative and at most 30 days:
// strtod takes "nan", "inf" and "1e300" too, and none of them is a duration.
CLI::Validator SecondsValidator() {
    return CLI::Validator(
        [](std::string& text) {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value) || value < 0 ||
                value > CliParser::MAX_CYCLE_SECONDS) {
                return "'" + text + "' is no number of seconds from 0 to 2592000 (30 days)";
            }
            return std::string();
        },
        "S");
}

CLI::Validator CommandTextValidator() {
    return CLI::Validator(
        [](std::string& text) {
            return text.size() > static_cast<std::size_t>(DialogForm::COMMAND_MAX_CHARS)
                       ? std::string("the command holds more than 32 characters")
                       : std::string();
        },
        "TEXT");
}

const char* DESCRIPTION =
    "Service and test tool for UPS devices and their USB card, driven from the command line.\n"
    "Works in the current directory (or -C DIR): reads UPSDeviceList.ini there and writes\n"
    "tmp.txt, tmp.bin and UPSlog.txt there.";

// What the options ask that CLI11 cannot check alone; empty when nothing.
std::string Inconsistency(const CliOptions& options) {
    using Command = CliOptions::Command;
    if (!options.prometheus.empty() && options.command != Command::Status && options.command != Command::Cycle) {
        return "--prometheus goes with status and cycle";
    }
    if (!options.name.empty() && options.prometheus.empty()) {
        return "--name labels the series of --prometheus; give it with --prometheus";
    }
    if (options.command != Command::Inspect && options.forLink.has_value() != !options.model.empty()) {
        return "--for and --model go together";
    }
    if (options.unit.find('/') != std::string::npos) {
        return "a unit's name is a folder name";
    }
    if (!options.port.empty() && !options.paths.empty()) {
        return "--port and --path both name the device; give one";
    }
    if (options.VersionCheck() && TransferProfiles::FirmwareOfPanel(options.panel) != FirmwareKind::Ups) {
        return "--verify, --expect-version and --restart-wait go with update ups: FWV and V ask the UPS";
    }
    if (!options.SeveralDevices()) {
        return {};
    }
    if (!options.port.empty()) {
        return "--port picks one device; name several by --path";
    }
    if (options.command != Command::Update && options.command != Command::Cycle &&
        options.command != Command::Status && options.command != Command::Send) {
        return options.commandName + " takes one device; update, cycle, status and send take several";
    }
    if (options.devices.size() > 1 && !options.paths.empty()) {
        return "several entries (-d) and --path exclude each other; name several paths with one entry";
    }
    if (!options.serial.empty()) {
        return "--serial picks one device; name several by --path";
    }
    if (options.command == Command::Cycle && !options.prometheus.empty()) {
        return "cycle --prometheus follows one device; give each its own run and file";
    }
    std::set<std::string> names;
    for (const std::string& name : options.UnitNames()) {
        if (name.empty() || name == "." || name == ".." || !names.insert(name).second) {
            return "two devices would share the folder unit-" + name;
        }
    }
    return {};
}

// A first word that names no command: CLI11 says only that a command is
// required, which hides the word the technician typed.
std::optional<std::string> UnknownCommand(CLI::App& app) {
    if (!app.get_subcommands().empty()) {
        return std::nullopt;
    }
    const std::vector<std::string> rest = app.remaining();
    if (rest.empty() || rest.front().starts_with('-')) {
        return std::nullopt;
    }
    std::string names;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        names += (names.empty() ? "" : ", ") + command->get_name();
    }
    return "unknown command '" + rest.front() + "'; the commands are " + names;
}

}  // namespace

CliParser::Parsed CliParser::Parse(int argc, const char* const* argv) {
    Parsed parsed;
    for (int i = 1; i < argc; ++i) {
        parsed.json = parsed.json || std::string(argv[i]) == "--json";
    }
    CliOptions options;
    CLI::App app{DESCRIPTION, PROGRAM};
    app.fallthrough();
    app.footer(ExitCodeTable());
    app.set_version_flag("--version", std::string(PROGRAM) + " " + BUILD_VERSION, "Print the version and exit");
    app.add_option("-d,--device", options.devices, "Entries N of the device list to use (default 0)")
        ->type_name("N[,N...]")
        ->delimiter(',')
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(CLI::Range(0, 65535));
    app.add_option("--path", options.paths, "Open these hidraw nodes or serial devices (the entry gives the model)")
        ->type_name("NODE[,NODE...]")
        ->delimiter(',')
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--serial", options.serial,
                   "Open the HID device with the entry's VID/PID and this serial number")
        ->type_name("TEXT");
    app.add_option("--port", options.port,
                   "Open the device of the entry that is plugged in at this USB port path (as scan shows it)")
        ->type_name("USBPATH");
    app.add_option("--wait", options.waitText,
                   "Wait up to SECONDS for the device to be plugged in before opening it")
        ->type_name("SECONDS")
        ->check(SecondsValidator());
    app.add_option("-C,--workdir", options.workdir, "Work in the folder DIR")
        ->type_name("DIR")
        ->check(CLI::ExistingDirectory);
    app.add_flag("--json", options.json, "Write JSON Lines on standard output, one object per event, and nothing else");
    app.add_option("--prometheus", options.prometheus,
                   "status, cycle: also write the variables to FILE in the Prometheus text format "
                   "(a cycle replaces it after every round)")
        ->type_name("FILE");
    app.add_option("--name", options.name,
                   "With --prometheus: the label name=\"TEXT\" on every series of the file, as you name the "
                   "station or the unit")
        ->type_name("TEXT");
    app.add_option("--record", options.record,
                   "Write every exchange with the device to FILE as JSON Lines, for upssim to play back")
        ->type_name("FILE");
    app.add_option("--unit", options.unit)->group("");  // set for the processes of several devices
    app.add_option("--unit-parent", options.unitParent)->group("");
    app.require_subcommand(1, 1);

    app.add_subcommand("list", "Print the device list: index, MODEL, INTERFACE, VID, PID");
    app.add_subcommand("scan", "Print the attached hidraw devices and serial ports");
    app.add_subcommand("open", "Open the device and close it again");
    app.add_subcommand("status", "Send Q1 and print the decoded variables as name: value");
    CLI::App* send = app.add_subcommand("send", "Send one UPS command and print the reply");
    send->add_flag("--no-cr", options.noCr, "Do not append a carriage return");
    send->add_option("TEXT", options.text, "The command, at most 32 characters")
        ->required()
        ->check(CommandTextValidator());
    CLI::App* cycle = app.add_subcommand("cycle", "Run the automatic command cycle for S seconds");
    cycle->add_option("--select", options.select, "Captions of the commands, comma-separated: " + CaptionList())
        ->type_name("LIST")
        ->check(CaptionsValidator());
    cycle->add_option("--seconds", options.secondsText, "How long the cycle runs, at most 30 days")
        ->type_name("S")
        ->required()
        ->check(SecondsValidator());
    cycle->add_option("--csv", options.csv, "Also write one row per exchange to FILE")->type_name("FILE");
    cycle->add_option("--interval", options.intervalText,
                      "Send the selected commands once every SECONDS (default: one round after the other)")
        ->type_name("SECONDS")
        ->check(SecondsValidator());

    CLI::App* batteryTest = app.add_subcommand(
        "battery-test", "Run the UPS's own battery test, follow it through Q1 and give a verdict (exit 0 passed, 5 failed)");
    bool quick = false;
    bool deep = false;
    int minutes = 0;
    CLI::Option* quickFlag = batteryTest->add_flag("--quick", quick, "The quick test: T, 10 seconds (the default)");
    CLI::Option* deepFlag = batteryTest->add_flag("--deep", deep, "The deep test: TL, until the battery is low");
    CLI::Option* minutesOption =
        batteryTest->add_option("--minutes", minutes, "A test of N minutes: T<N>")
            ->type_name("N")
            ->check(CLI::Range(1, BatteryTestPlan::MAX_MINUTES));
    quickFlag->excludes(deepFlag)->excludes(minutesOption);
    deepFlag->excludes(minutesOption);
    batteryTest->add_option("--csv", options.csv, "Also write one row per exchange to FILE")->type_name("FILE");

    CLI::App* prepare = app.add_subcommand("prepare", "Prepare tmp.txt and tmp.bin from an S19 file");
    CLI::App* update = app.add_subcommand("update", "Prepare an S19 file and update the firmware with it");
    const std::vector<std::string> panels = TransferProfiles::PanelNames();
    std::string panelNames;
    for (const std::string& panel : panels) {
        panelNames += (panelNames.empty() ? "" : " or ") + panel;
    }
    for (CLI::App* firmware : {prepare, update}) {
        firmware->add_option("PANEL", options.panel, panelNames)->required()->check(CLI::IsMember(panels));
        firmware->add_option("FILE", options.file, "The S19 file")->required();
        firmware->add_flag("--ignore-checksums", options.ignoreChecksums,
                           "Use records whose checksum, length or count is wrong as they are read");
    }
    std::string forLink;
    prepare->add_option("--for", forLink, "Prepare without a device, for one of this kind (with --model)")
        ->type_name("hid|serial")
        ->check(CLI::IsMember({"hid", "serial"}));
    prepare->add_option("--model", options.model, "The model to prepare for (with --for)")->type_name("MODEL");
    CLI::App* inspect = app.add_subcommand(
        "inspect", "Tell what an S19 file holds and what each update would send of it; no device, no file written");
    inspect->add_option("FILE", options.file, "The S19 file")->required();
    inspect->add_option("--for", forLink, "Only the updates over this link (default both)")
        ->type_name("hid|serial")
        ->check(CLI::IsMember({"hid", "serial"}));
    inspect->add_option("--model", options.model, "For this model only (default: both families)")
        ->type_name("MODEL");
    inspect->add_flag("--ignore-checksums", options.ignoreChecksums,
                      "Use records whose checksum, length or count is wrong as they are read");
    update->add_flag("--protect-section", options.protectSection, "Tick \"Update Protect Section\" first");
    update->add_flag("--verify", options.verify,
                     "Ask the UPS its firmware version (FWV, else V) before the update and once it answers after it");
    update->add_option("--expect-version", options.expectVersion,
                       "Fail (exit 5) unless the UPS reports this firmware version after the update; implies --verify")
        ->type_name("TEXT")
        ->check(CLI::Validator([](std::string& text) { return text.empty() ? "the version is empty" : ""; }, ""));
    update->add_option("--restart-wait", options.restartWaitText,
                       "How long the check waits for the UPS to answer after the update (default 30); implies --verify")
        ->type_name("SECONDS")
        ->check(CLI::Range(1, 3600));

    std::vector<const char*> args(argv, argv + argc);
    try {
        app.parse(argc, const_cast<char**>(args.data()));
    } catch (const CLI::CallForVersion& e) {
        parsed.message = e.what() + std::string("\n");
        parsed.answered = "version";
        return parsed;
    } catch (const CLI::Success&) {
        parsed.message = app.help();
        parsed.answered = "help";
        return parsed;
    } catch (const CLI::ParseError& e) {
        parsed.exitCode = EXIT_USAGE;
        parsed.message = UnknownCommand(app).value_or(e.what());
        return parsed;
    }

    const CLI::App& command = *app.get_subcommands().front();
    options.commandName = command.get_name();
    static const std::pair<const char*, CliOptions::Command> commands[] = {
        {"list", CliOptions::Command::List},       {"scan", CliOptions::Command::Scan},
        {"open", CliOptions::Command::Open},       {"status", CliOptions::Command::Status},
        {"send", CliOptions::Command::Send},       {"cycle", CliOptions::Command::Cycle},
        {"prepare", CliOptions::Command::Prepare}, {"update", CliOptions::Command::Update},
        {"inspect", CliOptions::Command::Inspect}, {"battery-test", CliOptions::Command::BatteryTest}};
    for (const auto& [name, value] : commands) {
        if (options.commandName == name) {
            options.command = value;
        }
    }
    if (deep) {
        options.batteryTest = {BatteryTestPlan::Kind::Deep, 0};
    } else if (minutes > 0) {
        options.batteryTest = {BatteryTestPlan::Kind::Minutes, minutes};
    }
    if (!forLink.empty()) {
        options.forLink = forLink == "hid" ? LINK_HID : LINK_SERIAL;
    }
    options.seconds = options.secondsText.empty() ? 0 : std::strtod(options.secondsText.c_str(), nullptr);
    options.intervalSeconds = options.intervalText.empty() ? 0 : std::strtod(options.intervalText.c_str(), nullptr);
    options.waitSeconds = options.waitText.empty() ? 0 : std::strtod(options.waitText.c_str(), nullptr);
    options.restartWaitSeconds = options.restartWaitText.empty() ? 0 : std::atoi(options.restartWaitText.c_str());
    if (const std::string problem = Inconsistency(options); !problem.empty()) {
        parsed.exitCode = EXIT_USAGE;
        parsed.message = problem;
        return parsed;
    }
    parsed.options = std::move(options);
    return parsed;
}
