// The manual pages and the shell completion in step with the programs: every
// option that --help shows is described under OPTIONS, every option described
// there exists, and every command is in the synopsis; bash completes every
// command, and every option of the program and of each command.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"

namespace {

std::set<std::string> Matches(const std::string& text, const std::regex& pattern) {
    std::set<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
        found.insert((*it)[1]);
    }
    return found;
}

const std::regex LONG_OPTION(R"((--[a-z][a-z0-9-]*))");
const std::regex SHORT_OPTION(R"((?:^|[\s"])(-[a-zA-Z])(?=[\s",]|$))");

struct ManPage {
    std::string synopsis;
    std::string options;  // the lines that name the options described (after each .TP)

    explicit ManPage(const std::string& name) {
        std::istringstream lines(ReadFileBytes(std::string(MAN_DIR) + "/" + name));
        std::string line;
        std::string section;
        bool afterTp = false;
        while (std::getline(lines, line)) {
            line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
            if (line.rfind(".SH ", 0) == 0) {
                section = line.substr(4);
            } else if (section == "SYNOPSIS") {
                synopsis += line + "\n";
            } else if (section == "OPTIONS" && afterTp) {
                options += line + "\n";
            }
            afterTp = line == ".TP";
        }
    }
};

struct Help {
    std::string text;
    std::set<std::string> commands;
    std::map<std::string, std::string> commandText;  // each command's own --help
};

// The program's --help and that of each of its commands (CLI11 lists them
// under "Subcommands:").
Help HelpOf(const std::string& program) {
    const ChildProcess::Options options{{}, {{"QT_QPA_PLATFORM", "offscreen"}}};
    Help help{RunProgram(program, {"--help"}, options).out, {}, {}};
    const std::size_t listed = help.text.find("Subcommands:\n");
    if (listed != std::string::npos) {
        std::istringstream lines(help.text.substr(listed + 13));
        std::string line;
        while (std::getline(lines, line) && line.rfind("  ", 0) == 0) {
            help.commands.insert(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    for (const std::string& command : help.commands) {
        help.commandText[command] = RunProgram(program, {command, "--help"}, options).out;
        help.text += help.commandText[command];
    }
    return help;
}

void ExpectInStep(const std::string& program, const std::string& page) {
    const Help help = HelpOf(program);
    ASSERT_NE(help.text.find("--help"), std::string::npos) << program;
    const ManPage man(page);
    EXPECT_EQ(Matches(help.text, LONG_OPTION), Matches(man.options, LONG_OPTION)) << page;
    // Short options as --help lists them: "-d,--device" or "-C, --workdir".
    std::set<std::string> shortInHelp;
    for (const std::string& option : Matches(help.text, std::regex(R"(\n\s+(-[a-zA-Z]),)"))) {
        shortInHelp.insert(option);
    }
    EXPECT_EQ(shortInHelp, Matches(man.options, SHORT_OPTION)) << page;
    for (const std::string& command : help.commands) {
        EXPECT_TRUE(std::regex_search(man.synopsis, std::regex("\\b" + command + "\\b"))) << page << ": " << command;
    }
}

TEST(ManPageTest, CommandLineManPageIsInStepWithItsHelp) { ExpectInStep(CLI_PATH, "brevantolemory-cli.1"); }

TEST(ManPageTest, SimulatorManPageIsInStepWithItsHelp) { ExpectInStep(UPSSIM_PATH, "upssim.1"); }

#ifdef WINDOW_PATH
TEST(ManPageTest, WindowManPageIsInStepWithItsHelp) { ExpectInStep(WINDOW_PATH, "brevantolemory.1"); }
#endif

// What bash offers for the last of `words`, with the completion file of the
// package sourced as bash-completion would.
std::set<std::string> Completions(const std::string& file, const std::string& function,
                                  const std::vector<std::string>& words) {
    std::vector<std::string> args{"-c",
                                  "source \"$1\"; f=\"$2\"; shift 2; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); "
                                  "\"$f\"; printf '%s\\n' \"${COMPREPLY[@]}\"",
                                  "bash", std::string(MAN_DIR) + "/../completion/" + file, function};
    args.insert(args.end(), words.begin(), words.end());
    const RunResult result = RunProgram("/bin/bash", args, ChildProcess::Options{});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::set<std::string> offered;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        offered.insert(line);
    }
    return offered;
}

// The long options a --help defines: those that begin a line of its option
// lists (not those its texts mention).
std::set<std::string> Defined(const std::string& help) {
    static const std::regex defined(R"(\n\s+(?:-[a-zA-Z],\s*)?(--[a-z][a-z0-9-]*))");
    return Matches(help, defined);
}

std::set<std::string> Missing(const std::set<std::string>& wanted, const std::set<std::string>& offered) {
    std::set<std::string> missing;
    std::set_difference(wanted.begin(), wanted.end(), offered.begin(), offered.end(),
                        std::inserter(missing, missing.end()));
    return missing;
}

TEST(CompletionTest, BashCompletesEveryCommandAndOptionOfTheCommandLine) {
    const Help help = HelpOf(CLI_PATH);
    const std::string program = "brevantolemory-cli";
    EXPECT_EQ(Completions(program, "_brevantolemory_cli", {program, ""}), help.commands);
    EXPECT_EQ(Completions(program, "_brevantolemory_cli", {program, "--json", "cy"}), std::set<std::string>{"cycle"});
    const std::set<std::string> global = Defined(help.text.substr(0, help.text.find("Subcommands:")));
    for (const auto& [command, text] : help.commandText) {
        const std::set<std::string> offered =
            Completions(program, "_brevantolemory_cli", {program, "-d", "1", command, "--"});
        EXPECT_EQ(Missing(Defined(text), offered), std::set<std::string>{}) << command;
        EXPECT_EQ(Missing(global, offered), std::set<std::string>{}) << command;
    }
    EXPECT_EQ(Completions(program, "_brevantolemory_cli", {program, "update", ""}),
              (std::set<std::string>{"ups", "usb", "card"}));
    EXPECT_EQ(Completions(program, "_brevantolemory_cli", {program, "prepare", "ups", "--for", ""}),
              (std::set<std::string>{"hid", "serial"}));
}

#ifdef WINDOW_PATH
TEST(CompletionTest, BashCompletesEveryOptionOfTheWindow) {
    const Help help = HelpOf(WINDOW_PATH);
    const std::set<std::string> offered = Completions("brevantolemory", "_brevantolemory", {"brevantolemory", "-"});
    EXPECT_EQ(Missing(Defined(help.text), offered), std::set<std::string>{});
    EXPECT_EQ(Completions("brevantolemory", "_brevantolemory", {"brevantolemory", "--de"}),
              std::set<std::string>{"--demo"});
}
#endif

}  // namespace
