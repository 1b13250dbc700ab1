// How a unit is named in the title, the log and the headers: only the parts
// that are known, in one order.
#include <gtest/gtest.h>

#include "base/UnitIdentity.h"

namespace {

TEST(UnitIdentityTest, NamesTheKnownPartsInOrder) {
    const std::vector<std::pair<UnitIdentity, std::string>> cases = {
        {{"TR3000", "/dev/hidraw3", "", "0421"}, "TR3000 - /dev/hidraw3 - SN 0421"},
        {{"TR3000", "/dev/hidraw3", "", ""}, "TR3000 - /dev/hidraw3"},
        {{"TQ1000", "/dev/ttyUSB0", "COM1", ""}, "TQ1000 - COM1 (/dev/ttyUSB0)"},
        {{"TQ1000", "", "COM7", ""}, "TQ1000 - COM7"},
        {{"", "/dev/hidraw0", "", "A1"}, "/dev/hidraw0 - SN A1"},
    };
    for (const auto& [unit, text] : cases) {
        EXPECT_EQ(unit.Text(), text);
    }
    EXPECT_EQ(cases[0].first.Text(" | "), "TR3000 | /dev/hidraw3 | SN 0421");
}

}  // namespace
