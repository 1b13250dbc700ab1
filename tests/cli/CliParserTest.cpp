// The option parser in the process: what each command line asks for, and
// every inconsistency refused as a usage error with its reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CliParser.h"
#include "cli/ExitCodes.h"

namespace {

// Puts the program's name in front, as in a real argv, so the tests list only what follows it. The
// list is taken by value, which leaves the caller's table unchanged.
CliParser::Parsed Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "brevantolemory-cli");
    return CliParser::Parse(static_cast<int>(args.size()), args.data());
}

TEST(CliParserTest, ReadsWhatEachCommandAsksFor) {
    const auto send = Parse({"send", "Q1", "--no-cr", "-d", "2", "--json"});
    ASSERT_TRUE(send.options) << send.message;
    EXPECT_EQ(send.options->commandName, "send");
    EXPECT_EQ(send.options->text, "Q1");
    EXPECT_TRUE(send.options->noCr);
    EXPECT_EQ(send.options->Device(), 2);
    EXPECT_TRUE(send.json);

    const auto cycle = Parse({"cycle", "--select", "Q1,V2", "--seconds", "1.5", "--csv", "out.csv"});
    ASSERT_TRUE(cycle.options) << cycle.message;
    EXPECT_EQ(cycle.options->select, "Q1,V2");
    EXPECT_DOUBLE_EQ(cycle.options->seconds, 1.5);
    EXPECT_EQ(cycle.options->csv, "out.csv");

    const auto update = Parse({"update", "ups", "fw.s19", "--protect-section", "--expect-version", "2.1",
                               "--restart-wait", "90", "--ignore-checksums"});
    ASSERT_TRUE(update.options) << update.message;
    EXPECT_EQ(update.options->panel, "ups");
    EXPECT_EQ(update.options->file, "fw.s19");
    EXPECT_TRUE(update.options->protectSection);
    EXPECT_TRUE(update.options->ignoreChecksums);
    EXPECT_TRUE(update.options->VersionCheck());
    EXPECT_EQ(update.options->restartWaitSeconds, 90);

    const auto prepare = Parse({"prepare", "usb", "card.s19", "--for", "serial", "--model", "TR3000"});
    ASSERT_TRUE(prepare.options) << prepare.message;
    EXPECT_EQ(prepare.options->forLink, LINK_SERIAL);
    EXPECT_EQ(prepare.options->model, "TR3000");
}

// No options with exit code 0 means the request was answered. A caller therefore has to look at
// the exit code to tell this from a refusal, where options is empty as well.
TEST(CliParserTest, HelpAndVersionAnswerWithoutWork) {
    for (const char* asked : {"--help", "--version"}) {
        SCOPED_TRACE(asked);
        const auto parsed = Parse({asked});
        EXPECT_FALSE(parsed.options);
        EXPECT_EQ(parsed.exitCode, 0);
        // Skips the two dashes, so "--help" is expected as "help".
        EXPECT_EQ(parsed.answered, std::string(asked + 2));
        EXPECT_FALSE(parsed.message.empty());
    }
}

TEST(CliParserTest, RefusesWhatDoesNotHangTogether) {
    struct Case {
        std::vector<const char*> args;
        const char* reason;  // part of the message
    };
    // One character over the limit of 32. It is a named string because the table keeps only its
    // pointer, which must stay valid through the loop.
    const std::string tooLong(33, 'A');
    // Each row is refused for one reason, and the reason is just a fragment of the message, so the
    // wording around it can change without breaking the test. The last row has no arguments at
    // all: the parser sees the program's name alone.
    const Case cases[] = {
        {{"send", tooLong.c_str()}, "more than 32 characters"},
        {{"cycle", "--seconds", "1", "--select", "Q1,XYZ"}, "unknown command caption 'XYZ'"},
        {{"cycle", "--seconds", "-1"}, "no number of seconds"},
        {{"send", "Q1", "--prometheus", "m.prom"}, "--prometheus goes with status and cycle"},
        {{"prepare", "ups", "fw.s19", "--for", "hid"}, "--for and --model go together"},
        {{"update", "usb", "fw.s19", "--verify"}, "go with update ups"},
        {{"open", "--port", "1-2", "--path", "/dev/hidraw0"}, "give one"},
        {{"open", "-d", "0", "-d", "1"}, "open takes one device"},
        {{"status", "--path", "/dev/a", "--path", "/dev/b", "--serial", "X"}, "--serial picks one device"},
        {{"status", "--path", "/dev/hidraw0", "--path", "/dev/hidraw0"}, "share the folder"},
        {{"update", "disk", "fw.s19"}, "disk"},
        {{"frobnicate"}, "unknown command 'frobnicate'; the commands are list, scan, open"},
        {{}, "A subcommand is required"},
    };
    for (const Case& c : cases) {
        // Joins the arguments into one line, so that a failure names the command line it belongs
        // to.
        std::string line;
        for (const char* arg : c.args) {
            line += std::string(arg) + " ";
        }
        SCOPED_TRACE(line);
        const auto parsed = Parse(c.args);
        EXPECT_FALSE(parsed.options);
        EXPECT_EQ(parsed.exitCode, EXIT_USAGE);
        // The exit code is the same for every row, so only this check shows that the intended rule
        // did the refusing.
        EXPECT_NE(parsed.message.find(c.reason), std::string::npos) << parsed.message;
    }
}

}  // namespace
