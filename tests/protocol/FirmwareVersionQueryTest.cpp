// Asking a UPS for its firmware version: the version in a reply line, and V
// asked when FWV names none.
#include "protocol/FirmwareVersionQuery.h"

#include <gtest/gtest.h>

#include "devsim/ScriptedSerialLink.h"

namespace {

struct ReplyCase {
    std::string reply;
    std::string command;
    std::string version;
};

TEST(FirmwareVersionQuery, TakesTheVersionOutOfTheReplyLine) {
    for (const ReplyCase& c : std::vector<ReplyCase>{
             {"(FWV 04.00.07\r", "FWV", "04.00.07"},
             {"(V 02.10", "V", "02.10"},
             {"  (FWV   1.2 beta  \r", "FWV", "1.2 beta"},
             {"04.00.07\r", "FWV", "04.00.07"},   // a unit that does not repeat the command
             {"(VERSION 3\r", "V", "VERSION 3"},  // V only as a word of its own
             {"(FWV\r", "FWV", ""},
             {"NAK\r", "FWV", ""},
             {"(NAK\r", "V", ""},
             {"", "FWV", ""},
             {std::string("(FWV 04\0" "00.07\r", 14), "FWV", ""},  // NULs, control and 8-bit bytes are no text
             {"(FWV 04.00\x07\r", "FWV", ""},
             {"(V 02\xe9\r", "V", ""},
         }) {
        EXPECT_EQ(FirmwareVersionQuery::VersionIn(c.reply, c.command), c.version) << c.reply;
    }
}

TEST(FirmwareVersionQuery, AsksVWhenFwvNamesNoVersionAndSaysWhyWhenNeitherDoes) {
    devsim::ScriptedSerialLink link;
    link.Arrive("NAK\r");
    link.Arrive("(V 02.10\r");
    const FirmwareVersion version = FirmwareVersionQuery::OverSerial(link);
    EXPECT_EQ(link.Written(), "FWV\rV\r");
    EXPECT_TRUE(version.answered);
    EXPECT_EQ(version.Describe(), "02.10 (V)");
    EXPECT_TRUE(version.Reports("02.10"));
    EXPECT_TRUE(version.Reports("(V 02.10"));
    EXPECT_FALSE(version.Reports("02.1"));

    // After the update only the command that answered before is asked.
    devsim::ScriptedSerialLink same;
    same.Arrive("(NAK\r");
    const FirmwareVersion none = FirmwareVersionQuery::OverSerial(same, "V");
    EXPECT_EQ(same.Written(), "V\r");
    EXPECT_FALSE(none.answered);
    EXPECT_EQ(none.Describe(), "it answered \"(NAK\"");

    devsim::ScriptedSerialLink silent;
    const FirmwareVersion nothing = FirmwareVersionQuery::OverSerial(silent);
    EXPECT_EQ(silent.Written(), "FWV\rV\r");
    EXPECT_EQ(nothing.Describe(), nothing.fault.Describe());
    EXPECT_NE(nothing.fault.kind, LinkFault::Kind::None);
}

}  // namespace
