// --version of the command line and the simulator: the project's version,
// exit 0, whatever else the program would require.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "base/BuildVersion.h"
#include "support/ChildProcess.h"

namespace {

struct VersionCase {
    const char* testName;
    const char* name;
    const char* program;
};

void PrintTo(const VersionCase& versionCase, std::ostream* out) { *out << versionCase.name; }

class ProgramVersion : public testing::TestWithParam<VersionCase> {};

TEST_P(ProgramVersion, PrintsNameAndProjectVersion) {
    const RunResult result = RunProgram(GetParam().program, {"--version"}, {});
    EXPECT_EQ(result.out, std::string(GetParam().name) + " " + BUILD_VERSION + "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramVersion,
                         testing::Values(VersionCase{"Cli", "brevantolemory-cli", CLI_PATH},
                                         VersionCase{"Upssim", "upssim", UPSSIM_PATH}),
                         [](const testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.testName); });

}  // namespace
