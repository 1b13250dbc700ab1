// Numbers in options are read whole, in decimal (and hexadecimal where the
// option says so), or refused with the form they take: never read as a
// part, another base or the default.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliWorkshop.h"

namespace {

using namespace cli_test;

// One run that must be refused; `says` is looked for as a substring of the standard error, so it
// can leave out whatever the program prints around it.
struct FormCase {
    std::vector<std::string> args;
    std::string says;
};

TEST(OptionNumbersTest, TheCommandLineRefusesEveryOtherFormBeforeItOpensTheDevice) {
    TempDir logs;
    // The simulator records here what reaches it, across all the runs of this test; the file is
    // compared with an empty string at the end.
    const std::string received = (logs.Path() / "received").string();
    UpssimProcess sim({"hid", "--record", received});
    CliWorkshop shop;
    shop.Hid(sim.FirstLine());
    const std::string whole = ": a whole number in decimal digits";
    const std::string seconds =
        " is no number of seconds from 0 to 2592000 (30 days): decimal digits, with a point for a fraction";
    // Many of these are forms that the C library's parsers would let through: strtol skips the
    // space in " 0", takes the sign in "+1" and stops at the point in "2.9", leaving 2, which is
    // within 1 to 3600; strtod takes "1e3", "inf" and 0x10. The twenty nines overflow 64 bits. For
    // "0,+1" the message quotes '+1' alone, so each entry of the list is judged by itself.
    const std::vector<FormCase> cases{
        {{"update", "ups", FIXTURE, "--restart-wait", "0x10"}, "'0x10' is no number of seconds from 1 to 3600" + whole},
        {{"update", "ups", FIXTURE, "--restart-wait", "2.9"}, "'2.9' is no number of seconds from 1 to 3600" + whole},
        {{"update", "ups", FIXTURE, "--restart-wait", "0b11"}, "'0b11' is no number of seconds from 1 to 3600" + whole},
        {{"-d", " 0", "send", "Q1"}, "' 0' is no entry of the device list from 0 to 65535" + whole},
        {{"-d", "0,+1", "send", "Q1"}, "'+1' is no entry of the device list from 0 to 65535" + whole},
        {{"-d", "99999999999999999999", "send", "Q1"},
         "'99999999999999999999' is no entry of the device list from 0 to 65535" + whole},
        {{"battery-test", "--minutes", "0x10"}, "'0x10' is no number of minutes from 1 to 99" + whole},
        {{"cycle", "--seconds", "0x10"}, "'0x10'" + seconds},
        {{"cycle", "--seconds", "1e3"}, "'1e3'" + seconds},
        {{"--wait", "inf", "send", "Q1"}, "'inf'" + seconds},
        {{"cycle", "--seconds", "1", "--interval", "."}, "'.'" + seconds},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.says);
        const RunResult refused = shop.Run(c.args);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(refused.out, "");
        EXPECT_TRUE(Contains(refused.err, c.says)) << refused.err;
    }
    // Checked once after the loop, as the cases share one folder: a file left by any of them would
    // show here.
    EXPECT_FALSE(std::filesystem::exists(shop.dir.Path() / "tmp.bin"));
    EXPECT_FALSE(std::filesystem::exists(shop.dir.Path() / "UPSlog.txt"));

    // A leading zero is still decimal: entry 010 is entry 10, not 8.
    const RunResult ten = shop.Run({"-d", "010", "send", "Q1"});
    // This number is well formed, so the run must fail at the lookup instead; the message then
    // shows the value that was read, and nothing is sent that would spoil the check of the record
    // below.
    EXPECT_EQ(ten.exitCode, 2);
    EXPECT_TRUE(Contains(ten.err, "there is no device 10 in the device list")) << ten.err;
    sim.Stop();
    EXPECT_EQ(ReadFileBytes(received), "") << "a refused run reached the device";
}

TEST(OptionNumbersTest, DecimalFractionsAreSecondsAsEver) {
    UpssimProcess sim({"hid"});
    CliWorkshop shop;
    shop.Hid(sim.FirstLine());
    // ".5" has no digit before its point and is taken, while "." alone is refused above; the reply
    // in the output shows that the cycle really ran.
    const RunResult cycle = shop.Run({"cycle", "--select", "Q1", "--seconds", ".5", "--interval", "0.25"});
    EXPECT_EQ(cycle.exitCode, 0) << cycle.err;
    EXPECT_TRUE(Contains(cycle.out, Q1_REPLY));
}

TEST(OptionNumbersTest, TheSimulatorTakesHexadecimalOnlyForItsIds) {
    const std::string decimal = "is no whole number in decimal digits";
    const std::vector<FormCase> refused{
        {{"hid", "--delay", "0x10"}, "--delay: '0x10' " + decimal},
        {{"serial", "--silent-frame", "2.5"}, "--silent-frame: '2.5' " + decimal},
        {{"hid", "--index", " 1"}, "--index: ' 1' " + decimal},
        {{"hid", "--vid", "0x12G"}, "--vid: '0x12G' " + decimal + " or 0x and hexadecimal digits"},
    };
    for (const FormCase& c : refused) {
        SCOPED_TRACE(c.says);
        const RunResult run = RunProgram(UPSSIM_PATH, c.args, {});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
    }
    // Index 010 is hidraw10, and 0x and decimal ids read as they are written.
    TempDir root;
    // Each value would come out differently in another base: 0100 is 100, hence 64 in the
    // hexadecimal HID_ID, where octal would give 40.
    UpssimProcess sim({"hid", "--root", root.Path().string(), "--index", "010", "--vid", "0x0463", "--pid", "0100"});
    const std::string uevent = ReadFileBytes(root.Path() / "sys/class/hidraw/hidraw10/device/uevent");
    EXPECT_TRUE(Contains(uevent, "HID_ID=0003:00000463:00000064\n")) << uevent;
}

}  // namespace
