// The files a run writes: never through a link, never into a FIFO or a
// device (and never waiting on one), replaced whole or not at all, and a
// file that could not be written fails the run with the reason.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "CliWorkshop.h"
#include "NamedCases.h"

namespace {

using named_cases::PrintTo;

using namespace cli_test;
using namespace std::chrono_literals;

constexpr std::chrono::milliseconds STOP_BOUND{1000};
const std::vector<std::string> PREPARE{"prepare", "ups", FIXTURE, "--for", "hid", "--model", "TR3000"};

bool NoTemporaryFiles(const std::filesystem::path& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().filename().string().front() == '.') {
            return false;
        }
    }
    return true;
}

struct CsvCase {
    const char* name;
    std::vector<std::string> devices;  // -d or --path
    bool deviceThere;
    const char* place;  // what stands at rows.csv: "fifo", "link", "file"
    int exit;
    const char* says;   // on standard error
};


class CliCsvRulesTest : public ::testing::TestWithParam<CsvCase> {};

// --csv follows the rules of every file the tool writes: a FIFO or a link is
// refused at once, and an existing file is replaced only by a whole new one.
TEST_P(CliCsvRulesTest, FollowsTheRulesOfEveryOutput) {
    const CsvCase& c = GetParam();
    TempDir logs;
    UpssimProcess sim({"hid", "--record", (logs.Path() / "received").string()});
    CliWorkshop cli;
    cli.Hid(c.deviceThere ? sim.FirstLine() : (logs.Path() / "none").string());
    const std::filesystem::path rows = cli.dir.Path() / "rows.csv";
    const std::string old = "time,command,reply\r\nold row\r\n";
    const std::filesystem::path outside = cli.dir.Write("outside.csv", old);
    const std::string place = c.place;
    if (place == "fifo") {
        ASSERT_EQ(mkfifo(rows.c_str(), 0600), 0);
    } else if (place == "link") {
        std::filesystem::create_symlink(outside, rows);
    } else {
        cli.dir.Write("rows.csv", old);
    }
    std::vector<std::string> args = c.devices;
    args.insert(args.end(), {"cycle", "--select", "Q1", "--seconds", "1", "--csv", "rows.csv"});
    const RunResult result = RunProgram(CLI_PATH, args, cli.options, 20s);

    EXPECT_EQ(result.exitCode, c.exit) << result.err;
    EXPECT_TRUE(Contains(result.err, c.says)) << result.err;
    EXPECT_EQ(ReadFileBytes(outside), old);
    if (place == "fifo") {
        EXPECT_TRUE(std::filesystem::is_fifo(rows));
    } else if (place == "link") {
        EXPECT_TRUE(std::filesystem::is_symlink(rows));
    } else if (c.exit != 0) {
        EXPECT_EQ(ReadFileBytes(rows), old);
    } else {
        const std::string written = ReadFileBytes(rows);
        EXPECT_TRUE(written.starts_with("time,command,reply,")) << written;
        EXPECT_TRUE(Contains(written, ",Q1,(230.0 ")) << written;
    }
    if (c.exit != 0) {
        sim.Stop();
        EXPECT_EQ(ReadFileBytes(logs.Path() / "received"), "") << "the device was used before the file was refused";
    }
    EXPECT_TRUE(NoTemporaryFiles(cli.dir.Path()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliCsvRulesTest,
    ::testing::Values(CsvCase{"Fifo", {}, true, "fifo", 1, "rows.csv is not a regular file"},
                      CsvCase{"FifoOfSeveralUnits", {"--path", "/nowhere/hidraw0,/nowhere/hidraw1"}, true, "fifo", 1, "rows.csv is not a regular file"},
                      CsvCase{"SymbolicLink", {}, true, "link", 1, "rows.csv is a symbolic link; it is not followed"},
                      CsvCase{"OldFileAndNoDevice", {}, false, "file", 3, "brevantolemory-cli: "},
                      CsvCase{"OldFileReplaced", {}, true, "file", 0, ""}),
    named_cases::ByName());

// Every output a run writes besides the working folder's files is tried the
// one way before any device is opened: a place it cannot be written to fails
// the run at once (exit 1) with the reason, the device untouched, and what
// stands there, and what a link points to, as it was.
TEST(CliFileTest, EveryOutputIsTriedBeforeTheDeviceOpens) {
    TempDir logs;
    const std::filesystem::path received = logs.Path() / "received";
    UpssimProcess sim({"hid", "--record", received.string()});
    struct Place {
        const char* name;
        const char* says;
    };
    struct Output {
        std::vector<std::string> args;  // "OUT" stands for the file
    };
    const std::vector<Place> places{{"link", "OUT is a symbolic link; it is not followed"},
                                    {"fifo", "OUT is not a regular file"},
                                    {"folder", "OUT is not a regular file"},
                                    {"missing", "nowhere/OUT: No such file or directory"}};
    const std::vector<Output> outputs{
        {{"status", "--prometheus", "OUT"}},
        {{"cycle", "--select", "Q1", "--seconds", "1", "--prometheus", "OUT"}},
        {{"cycle", "--select", "Q1", "--seconds", "1", "--csv", "OUT"}},
        {{"battery-test", "--csv", "OUT"}},
        {{"--record", "OUT", "send", "Q1"}},
        {{"--path", "/nowhere/hidraw0,/nowhere/hidraw1", "status", "--prometheus", "OUT"}},
    };
    for (const Place& place : places) {
        for (const Output& output : outputs) {
            CliWorkshop cli;
            cli.Hid(sim.FirstLine());
            const std::string old = "# what was there\n";
            const std::filesystem::path outside = cli.dir.Write("outside", old);
            const std::filesystem::path at = cli.dir.Path() / "OUT";
            const std::string name = place.name;
            if (name == "link") {
                std::filesystem::create_symlink(outside, at);
            } else if (name == "fifo") {
                ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
            } else if (name == "folder") {
                std::filesystem::create_directory(at);
            }
            std::vector<std::string> args = output.args;
            for (std::string& arg : args) {
                arg = arg == "OUT" && name == "missing" ? "nowhere/OUT" : arg;
            }
            SCOPED_TRACE(name + " for " + args[0] + " " + args[1]);
            const RunResult run = RunProgram(CLI_PATH, args, cli.options, 20s);
            EXPECT_EQ(run.exitCode, 1) << run.err;
            EXPECT_TRUE(Contains(run.err, "brevantolemory-cli: " + std::string(place.says) + "\n")) << run.err;
            EXPECT_FALSE(Contains(run.out, "Open The HID Interface!")) << run.out;
            EXPECT_EQ(ReadFileBytes(outside), old);
            EXPECT_EQ(std::filesystem::is_symlink(at), name == "link");
            EXPECT_FALSE(std::filesystem::exists(cli.dir.Path() / "UPSlog.txt"));
            EXPECT_TRUE(NoTemporaryFiles(cli.dir.Path()));
        }
    }
    sim.Stop();
    EXPECT_EQ(ReadFileBytes(received), "") << "the device was used before a file was refused";
}

// A file the tool replaces keeps the mode of the one it replaces; a new one
// gets the mode the umask gives a new file, never more.
TEST(CliFileTest, ReplacedFilesKeepTheirModeAndNewOnesTakeTheUmasks) {
    UpssimProcess sim({"hid"});
    struct ModeCase {
        const char* umask;
        std::optional<mode_t> before;  // the mode of the file already there, if one is
        mode_t after;
    };
    const std::vector<std::string> outputs{"rows.csv", "metrics.prom", "session.jsonl", "tmp.txt", "tmp.bin"};
    for (const ModeCase& c : {ModeCase{"077", std::nullopt, 0600}, ModeCase{"002", std::nullopt, 0664},
                              ModeCase{"022", 0600, 0600}, ModeCase{"077", 0644, 0644}, ModeCase{"022", 0640, 0640}}) {
        SCOPED_TRACE(std::string("umask ") + c.umask + (c.before ? " over an old file" : ""));
        CliWorkshop cli;
        cli.Hid(sim.FirstLine());
        for (const std::string& name : outputs) {
            if (c.before) {
                const std::filesystem::path old = cli.dir.Write(name, "old");
                ASSERT_EQ(chmod(old.c_str(), *c.before), 0);
            }
        }
        const std::string umask = std::string("umask ") + c.umask + "; exec \"$0\" \"$@\"";
        const RunResult cycle = RunProgram("/bin/sh", {"-c", umask, CLI_PATH, "--record", "session.jsonl", "cycle",
                                                       "--select", "Q1", "--seconds", "0.5", "--csv", "rows.csv",
                                                       "--prometheus", "metrics.prom"},
                                           cli.options);
        ASSERT_EQ(cycle.exitCode, 0) << cycle.err;
        const RunResult prepare = RunProgram("/bin/sh", {"-c", umask, CLI_PATH, "prepare", "ups", FIXTURE, "--for",
                                                         "hid", "--model", "TR3000"},
                                             cli.options);
        ASSERT_EQ(prepare.exitCode, 0) << prepare.err;
        for (const std::string& name : outputs) {
            struct stat status {};
            ASSERT_EQ(stat((cli.dir.Path() / name).c_str(), &status), 0) << name;
            EXPECT_EQ(status.st_mode & 07777, c.after) << name;
            EXPECT_NE(cli.File(name), "old") << name;
        }
        EXPECT_TRUE(NoTemporaryFiles(cli.dir.Path()));
    }
}

// When tmp.bin cannot be written, tmp.txt is not replaced either: the two
// always describe the same image.
TEST(CliFileTest, PrepareLeavesBothOldFilesWhenTmpBinCannotBeWritten) {
    CliWorkshop cli;
    cli.dir.Write("tmp.txt", "old listing");
    std::filesystem::create_directory(cli.dir.Path() / "tmp.bin");
    const RunResult result = cli.Run(PREPARE);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(Contains(result.out, "Write to tmp.bin file error\n")) << result.out;
    EXPECT_FALSE(Contains(result.out, "Write to tmp.bin file OK"));
    EXPECT_TRUE(Contains(result.err, "brevantolemory-cli: tmp.bin is not a regular file\n")) << result.err;
    EXPECT_EQ(cli.File("tmp.txt"), "old listing");
    EXPECT_TRUE(NoTemporaryFiles(cli.dir.Path()));
}

// A disk that takes no more (a file size limit stands for it): the test log
// and the image files fail the run with the reason, never an exit 0.
TEST(CliFileTest, AFullDiskFailsTheRunWithTheReason) {
    // The limit's signal would end the run before it can say anything.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    sigaction(SIGXFSZ, &ignore, &previous);
    UpssimProcess sim({"hid"});
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    };
    for (const Case& c : {Case{"cycle", {"cycle", "--seconds", "1"}, "UPSlog.txt could not be written: File too large"},
                          Case{"prepare", PREPARE, "tmp.txt: File too large"}}) {
        SCOPED_TRACE(c.name);
        CliWorkshop cli;
        cli.Hid(sim.FirstLine());
        cli.dir.Write("tmp.txt", "old listing");
        cli.dir.Write("tmp.bin", "old image");
        std::vector<std::string> args{"--fsize=0", CLI_PATH};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult result = RunProgram("/usr/bin/prlimit", args, cli.options);
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        EXPECT_TRUE(Contains(result.err, "brevantolemory-cli: " + std::string(c.says))) << result.err;
        EXPECT_FALSE(Contains(result.out, "file OK")) << result.out;
        EXPECT_EQ(cli.File("tmp.txt"), "old listing");
        EXPECT_EQ(cli.File("tmp.bin"), "old image");
        EXPECT_TRUE(NoTemporaryFiles(cli.dir.Path()));
    }
    sigaction(SIGXFSZ, &previous, nullptr);
}

// An S19 file of nearly 16 MiB, the most the tool reads: records of 16 bytes
// over and over the whole address space.
std::string LargestS19File() {
    std::string file = "S00600004844521B\n";
    char line[64];
    for (unsigned record = 0; file.size() < 16 * 1024 * 1024 - 64; ++record) {
        const unsigned address = (record * 16) & 0xFFFF;
        unsigned sum = 0x13 + (address >> 8) + (address & 0xFF);
        int at = std::snprintf(line, sizeof line, "S113%04X", address);
        for (unsigned i = 0; i < 16; ++i) {
            const unsigned byte = (record * 7 + i) & 0xFF;
            sum += byte;
            at += std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "%02X", byte);
        }
        std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "%02X\n", ~sum & 0xFF);
        file += line;
    }
    return file + "S9030000FC\n";
}

// Ctrl-C stops a preparation of the largest file at once, and the files
// stay as they were.
TEST(CliFileTest, PrepareObeysCtrlCWhateverTheFileSize) {
    CliWorkshop cli;
    const std::filesystem::path large = cli.dir.Write("large.s19", LargestS19File());
    cli.dir.Write("tmp.txt", "old listing");
    cli.dir.Write("tmp.bin", "old image");
    ChildProcess run(CLI_PATH, {"prepare", "ups", large.string(), "--for", "hid", "--model", "TR3000"}, cli.options);
    ASSERT_TRUE(run.WaitForOutput([&](const std::string& out) { return Contains(out, large.string()); }, 10s))
        << run.Stdout() << run.Stderr();
    const auto stopped = std::chrono::steady_clock::now();
    run.Signal(SIGINT);
    const int exit = run.Wait(30s);
    EXPECT_LE(std::chrono::steady_clock::now() - stopped, STOP_BOUND);
    EXPECT_EQ(exit, 1) << run.Stdout() << run.Stderr();
    EXPECT_TRUE(Contains(run.Stderr(), "brevantolemory-cli: the preparation was stopped")) << run.Stderr();
    EXPECT_FALSE(Contains(run.Stdout(), "Write to tmp.bin file OK"));
    EXPECT_EQ(cli.File("tmp.txt"), "old listing");
    EXPECT_EQ(cli.File("tmp.bin"), "old image");
}

}  // namespace
