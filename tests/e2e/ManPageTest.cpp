// The manual pages in step with the programs: every option that --help
// shows is described under OPTIONS, every option described there exists,
// and every command is in the synopsis.
#include <gtest/gtest.h>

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
};

// The program's --help and that of each of its commands (CLI11 lists them
// under "Subcommands:").
Help HelpOf(const std::string& program) {
    const ChildProcess::Options options{{}, {{"QT_QPA_PLATFORM", "offscreen"}}};
    Help help{RunProgram(program, {"--help"}, options).out, {}};
    const std::size_t listed = help.text.find("Subcommands:\n");
    if (listed != std::string::npos) {
        std::istringstream lines(help.text.substr(listed + 13));
        std::string line;
        while (std::getline(lines, line) && line.rfind("  ", 0) == 0) {
            help.commands.insert(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    for (const std::string& command : help.commands) {
        help.text += RunProgram(program, {command, "--help"}, options).out;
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

}  // namespace
