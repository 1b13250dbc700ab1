// --version of each program: the project's version, exit 0, whatever else
// the program would require (the window: a display).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "NamedCases.h"
#include "base/BuildVersion.h"
#include "support/ChildProcess.h"

namespace {

using named_cases::PrintTo;

struct VersionCase {
    const char* name;
    const char* programName;  // as it names itself
    const char* program;
};


class ProgramVersion : public testing::TestWithParam<VersionCase> {};

TEST_P(ProgramVersion, PrintsNameAndProjectVersion) {
    const ChildProcess::Options noDisplay{{}, {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}};
    const RunResult result = RunProgram(GetParam().program, {"--version"}, noDisplay);
    EXPECT_EQ(result.out, std::string(GetParam().programName) + " " + BUILD_VERSION + "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, 0);
}

const VersionCase PROGRAMS[] = {
    {"Cli", "brevantolemory-cli", CLI_PATH},
    {"Upssim", "upssim", UPSSIM_PATH},
#ifdef WINDOW_PATH
    {"Window", "brevantolemory", WINDOW_PATH},
#endif
};

INSTANTIATE_TEST_SUITE_P(Programs, ProgramVersion, testing::ValuesIn(PROGRAMS),
                         named_cases::ByName());

}  // namespace
