// A unit on battery, in bypass, boosting, trimming or failed, as status reads
// it: the simulator plays the state in its Q1 answer, the command line
// decodes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliWorkshop.h"

namespace {

using namespace cli_test;

TEST(CliUpsStatesTest, EachStateOfTheSimulatorReadsAsItsStatus) {
    const struct {
        std::string state;
        std::vector<std::string> lines;  // among status's output
    } cases[] = {
        {"mains", {"input.voltage: 230.0", "output.voltage: 230.0", "ups.status: OL"}},
        {"on-battery", {"input.voltage: 0.0", "output.voltage: 230.0", "ups.status: OB"}},
        {"bypass", {"input.voltage: 230.0", "output.voltage: 230.0", "ups.status: OL BYPASS"}},
        {"boost", {"input.voltage: 200.0", "output.voltage: 230.0", "ups.status: OL BOOST"}},
        {"trim", {"input.voltage: 255.0", "output.voltage: 230.0", "ups.status: OL TRIM"}},
        {"failed", {"ups.status: OL ALARM", "ups.alarm: UPS failed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        UpssimProcess sim({"serial", "--state", c.state});
        CliWorkshop cli;
        cli.Serial(sim.FirstLine());
        const RunResult result = cli.Run({"status"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        for (const std::string& line : c.lines) {
            EXPECT_TRUE(Contains(result.out, line + "\n")) << line << "\n" << result.out;
        }
        EXPECT_EQ(Contains(result.out, "ups.alarm:"), c.state == "failed") << result.out;
    }
}

}  // namespace
