/*
 * Turns the argument list into a CliOptions that is ready to run, or into a message with an exit
 * code. Parse registers the shared options and one subcommand for each maker in CliCommands(),
 * lets CLI11 fill one local CliOptions, and then has Inconsistency check the rules that span
 * several options. The validators run inside CLI11's parse, so texts that are turned into numbers
 * afterwards have already passed them. A command's Finish needs the filled options and so comes
 * after the parse. Only a run that passes every step hands its options to the caller.
 */
#include "cli/CliParser.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

#include "base/BuildVersion.h"
#include "base/NumberText.h"
#include "cli/CliCommands.h"
#include "cli/ExitCodes.h"

namespace {

constexpr const char* PROGRAM = "brevantolemory-cli";

}  // namespace

// A number of seconds from 0 to 30 days, written in decimal.
CLI::Validator CliParser::SecondsValidator() {
    return CLI::Validator(
        [](std::string& text) {
            // The form is tested first because strtod alone would read "10abc" as 10. The limit
            // itself passes: 2592000 is accepted and 2592000.5 is not.
            if (!IsDecimalNumber(text) || std::strtod(text.c_str(), nullptr) > CliParser::MAX_CYCLE_SECONDS) {
                // The limit stands here as text, so it has to change together with
                // MAX_CYCLE_SECONDS.
                return "'" + text + "' is no number of seconds from 0 to 2592000 (30 days): decimal digits, " +
                       "with a point for a fraction, such as 10 or 2.5";
            }
            // CLI11 takes an empty string as "valid"; any other text becomes the error message.
            return std::string();
        },
        "S");
}

// CLI11 reads "0x10" as 16, "010" as 8 and " 5" as 5: the number is handed
// on as the digits say it, which is what CLI11 then reads.
CLI::Validator CliParser::WholeNumberValidator(int least, int most, const std::string& what) {
    // The bounds and the wording are captured by value, because the validator is used long after
    // this call has returned.
    return CLI::Validator(
        [least, most, what](std::string& text) {
            const std::optional<long long> value = WholeNumber(text);
            // Both bounds are included: with 0 to 65535, 65535 passes and 65536 is refused. The
            // empty optional is tested before it is read.
            if (!value || *value < least || *value > most) {
                return "'" + text + "' is no " + what + " from " + std::to_string(least) + " to " +
                       std::to_string(most) + ": a whole number in decimal digits";
            }
            // Rewrites the argument in place, so "010" goes on as "10". This takes effect only
            // when the validator is attached with transform(), since CLI11's check() drops changes
            // to the text.
            text = std::to_string(*value);
            return std::string();
        },
        "N");
}

namespace {

const char* DESCRIPTION =
    "Service and test tool for UPS devices and their USB card, driven from the command line.\n"
    "Works in the current directory (or -C DIR): reads UPSDeviceList.ini there and writes\n"
    "tmp.txt, tmp.bin and UPSlog.txt there.";

// The commands of these kinds, in the order of the registry: "status, send, cycle and update".
std::string NamesOf(const std::vector<std::shared_ptr<CliCommand>>& commands, bool (CliCommand::*kind)() const) {
    // The names are gathered before they are joined, because the separator before a name depends
    // on whether it is the last one.
    std::vector<std::string> names;
    for (const auto& command : commands) {
        if (((*command).*kind)()) {
            names.emplace_back(command->Name());
        }
    }
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Two names give "a and b", three give "a, b and c", one stands alone, and none gives an
        // empty text.
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}

// Two options of one run that name one device each: the device one of them
// names need not be the other's, and a run on the wrong unit is worse than
// none. --path and -d go together: the entry gives the model.
std::string SelectionConflict(const CliOptions& options) {
    const std::pair<const char*, bool> named[] = {
        {"--path", !options.paths.empty()}, {"--serial", !options.serial.empty()}, {"--port", !options.port.empty()}};
    // The inner loop starts after the outer one, so each pair is compared once and no option is
    // compared with itself.
    for (std::size_t first = 0; first < std::size(named); ++first) {
        for (std::size_t second = first + 1; second < std::size(named); ++second) {
            if (named[first].second && named[second].second) {
                return std::string(named[second].first) + " and " + named[first].first +
                       " both name the device; give one";
            }
        }
    }
    return {};
}

// Two outputs of one run in one file: each would replace the other.
std::string SharedOutput(const CliOptions& options) {
    const std::pair<const char*, const std::string*> outputs[] = {
        {"--csv", &options.csv}, {"--prometheus", &options.prometheus}, {"--record", &options.record}};
    for (std::size_t first = 0; first < std::size(outputs); ++first) {
        for (std::size_t second = first + 1; second < std::size(outputs); ++second) {
            const std::string& one = *outputs[first].second;
            const std::string& other = *outputs[second].second;
            // Options that were not given are left out, or two empty paths would count as the same
            // file. The comparison works on the text alone, so the files need not exist yet:
            // "./a.csv" and "a.csv" match.
            if (!one.empty() && !other.empty() &&
                std::filesystem::path(one).lexically_normal() == std::filesystem::path(other).lexically_normal()) {
                return std::string(outputs[first].first) + " and " + outputs[second].first + " both name " + other +
                       "; give each its own file";
            }
        }
    }
    return {};
}

// What the options ask that CLI11 cannot check alone; empty when nothing.
std::string Inconsistency(CliOptions& options, const std::vector<std::shared_ptr<CliCommand>>& commands) {
    if (std::string shared = SharedOutput(options); !shared.empty()) {
        return shared;
    }
    // Parse has to set options.command before it calls this function.
    CliCommand& command = *options.command;
    if (!options.prometheus.empty() && !command.WritesPrometheus()) {
        return "--prometheus goes with " + NamesOf(commands, &CliCommand::WritesPrometheus);
    }
    if (!options.name.empty() && options.prometheus.empty()) {
        return "--name labels the series of --prometheus; give it with --prometheus";
    }
    // This option is kept out of the help but can still be typed, and a slash would turn one
    // folder name into a path through several.
    if (options.unit.find('/') != std::string::npos) {
        return "a unit's name is a folder name";
    }
    // Tested before the split into one or several devices: further down, --port with two paths
    // would be answered with the advice to use --path, which the user already did.
    if (!options.port.empty() && !options.paths.empty()) {
        return "--port and --path both name the device; give one";
    }
    // One device: the command's own complaint comes before a clash between selections. The pair
    // --path and --port is already settled here, which leaves SelectionConflict the pairs with
    // --serial.
    if (!options.SeveralDevices()) {
        if (std::string problem = command.Finish(options); !problem.empty()) {
            return problem;
        }
        return SelectionConflict(options);
    }
    if (!options.port.empty()) {
        return "--port picks one device; name several by --path";
    }
    if (!command.TakesSeveralDevices()) {
        return options.commandName + " takes one device; " + NamesOf(commands, &CliCommand::TakesSeveralDevices) +
               " take several";
    }
    // One entry gives the model for all the paths; with several entries nothing says which entry
    // belongs to which path.
    if (options.devices.size() > 1 && !options.paths.empty()) {
        return "several entries (-d) and --path exclude each other; name several paths with one entry";
    }
    if (!options.serial.empty()) {
        return "--serial picks one device; name several by --path";
    }
    // The branch for one device has returned by now, so Finish runs at most once in a parse.
    if (std::string problem = command.Finish(options); !problem.empty()) {
        return problem;
    }
    std::set<std::string> names;
    for (const std::string& name : options.UnitNames()) {
        // insert() reports false for a name that is already in the set, so the names a, b, a fail
        // at the third.
        if (name.empty() || name == "." || name == ".." || !names.insert(name).second) {
            return "two devices would share the folder unit-" + name;
        }
    }
    return {};
}

// A first word that names no command: CLI11 says only that a command is
// required, which hides the word the technician typed.
std::optional<std::string> UnknownCommand(CLI::App& app) {
    // Called after CLI11 has thrown. If a command was recognised, the error lies elsewhere and
    // CLI11's own message is kept.
    if (!app.get_subcommands().empty()) {
        return std::nullopt;
    }
    const std::vector<std::string> rest = app.remaining();
    // A leftover that starts with a dash is an unknown option rather than a mistyped command.
    if (rest.empty() || rest.front().starts_with('-')) {
        return std::nullopt;
    }
    std::string names;
    // With a filter, get_subcommands() walks the registered commands; without one it gives those
    // found in the arguments, which are none at this point.
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        names += (names.empty() ? "" : ", ") + command->get_name();
    }
    return "unknown command '" + rest.front() + "'; the commands are " + names;
}

}  // namespace

CliParser::Parsed CliParser::Parse(int argc, const char* const* argv) {
    Parsed parsed;
    // Looked up by hand before CLI11 runs, so the caller knows about --json even when the parse
    // fails.
    for (int i = 1; i < argc; ++i) {
        parsed.json = parsed.json || std::string(argv[i]) == "--json";
    }
    // CLI11 keeps references to these fields, so the object must stay in place until the parse is
    // over.
    CliOptions options;
    CLI::App app{DESCRIPTION, PROGRAM};
    // Lets a shared option stand after the command, as in "cycle --json". Subcommands inherit the
    // setting when they are created, so it has to come before add_subcommand.
    app.fallthrough();
    app.footer(ExitCodeTable());
    app.set_version_flag("--version", std::string(PROGRAM) + " " + BUILD_VERSION, "Print the version and exit");
    // Each -d takes one argument, so a word after it is not swallowed as another entry. The comma
    // splits that argument and TakeAll joins repeats: "-d 0,2 -d 5" gives 0, 2 and 5.
    app.add_option("-d,--device", options.devices, "Entries N of the device list to use (default 0)")
        ->type_name("N[,N...]")
        ->delimiter(',')
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->transform(CliParser::WholeNumberValidator(0, 65535, "entry of the device list"));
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
        ->check(CliParser::SecondsValidator());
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
    // An empty group keeps an option out of the help while it still parses.
    app.add_option("--unit", options.unit)->group("");  // set for the processes of several devices
    app.add_option("--unit-parent", options.unitParent)->group("");
    // Exactly one command: this is what makes front() valid after a successful parse.
    app.require_subcommand(1, 1);

    // Each command adds its own word, help and arguments.
    std::vector<std::shared_ptr<CliCommand>> commands;
    // Filled in step with commands, so the same index leads from CLI11's subcommand back to the
    // command object.
    std::vector<CLI::App*> words;
    for (const CliCommandMaker make : CliCommands()) {
        commands.push_back(make());
        words.push_back(app.add_subcommand(commands.back()->Name(), commands.back()->Help()));
        commands.back()->AddArguments(*words.back(), options);
    }

    std::vector<const char*> args(argv, argv + argc);
    try {
        app.parse(argc, const_cast<char**>(args.data()));
    } catch (const CLI::CallForVersion& e) {
        // The order of the handlers matters: CallForVersion derives from Success, and Success from
        // ParseError. A wider handler placed first would take the narrower cases. The exit code
        // stays 0 here.
        parsed.message = e.what() + std::string("\n");
        parsed.answered = "version";
        return parsed;
    } catch (const CLI::Success&) {
        // CLI11 passes this on to a command that was already recognised, so "cycle --help" shows
        // the help of cycle.
        parsed.message = app.help();
        parsed.answered = "help";
        return parsed;
    } catch (const CLI::ParseError& e) {
        parsed.exitCode = EXIT_USAGE;
        parsed.message = UnknownCommand(app).value_or(e.what());
        return parsed;
    }

    const CLI::App* chosen = app.get_subcommands().front();
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == chosen) {
            // The shared pointer keeps the chosen command alive after the local list is gone.
            options.command = commands[i];
        }
    }
    options.commandName = options.command->Name();
    // The validator has already passed this text; without --wait the time is 0.
    options.waitSeconds = options.waitText.empty() ? 0 : std::strtod(options.waitText.c_str(), nullptr);
    // Needs the command set above, and comes before the move because Finish still writes into the
    // options.
    if (const std::string problem = Inconsistency(options, commands); !problem.empty()) {
        parsed.exitCode = EXIT_USAGE;
        parsed.message = problem;
        return parsed;
    }
    // The only place that fills parsed.options, so an empty one tells the caller that there is
    // nothing to run.
    parsed.options = std::move(options);
    return parsed;
}
