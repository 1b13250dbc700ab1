// Monitoring against the simulator: the Prometheus file of status and of a
// cycle passes the format check, names the unit by model, serial number and
// port, and says when no unit answers; a cycle paced by --interval replaces
// the file round by round.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "CliWorkshop.h"
#include "PrometheusText.h"

namespace {

using namespace cli_test;

constexpr std::chrono::seconds FILE_DEADLINE{30};

PrometheusText Checked(const std::string& text) {
    PrometheusText parsed = PrometheusText::Parse(text);
    for (const std::string& error : parsed.errors) {
        ADD_FAILURE() << error << "\n" << text;
    }
    return parsed;
}

std::string Labels(const std::string& model, const std::string& serial, const std::string& port) {
    return "{model=\"" + model + "\",serial=\"" + serial + "\",port=\"" + port + "\"}";
}

// Waits until `name` is in `folder` (put there by a rename), woken by the folder's changes.
bool WaitForFileIn(const std::filesystem::path& folder, const std::string& name, std::chrono::milliseconds deadline) {
    const UniqueFd watch(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (!watch.IsValid() || inotify_add_watch(watch.Get(), folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
        return false;
    }
    const auto giveUp = std::chrono::steady_clock::now() + deadline;
    while (!std::filesystem::exists(folder / name)) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
        pollfd entry{watch.Get(), POLLIN, 0};
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            return std::filesystem::exists(folder / name);
        }
        char events[4096];
        [[maybe_unused]] const ssize_t drained = read(watch.Get(), events, sizeof events);
    }
    return true;
}

TEST(CliPrometheusTest, StatusNamesTheUnitByModelSerialNumberAndUsbPort) {
    UpssimProcess sim({"hid", "--serial-number", "SN-7", "--port-path", "1-2.3"});
    CliWorkshop cli;
    cli.Hid(sim.FirstLine());
    const RunResult result = cli.Run({"--prometheus", "ups.prom", "status"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string text = cli.File("ups.prom");
    const PrometheusText parsed = Checked(text);
    const std::string labels = Labels("TR3000", "SN-7", "1-2.3");
    EXPECT_EQ(parsed.samples.at("brevantolemory_up" + labels), 1);
    EXPECT_GT(parsed.samples.at("brevantolemory_last_success_timestamp_seconds" + labels), 1.7e9);
    EXPECT_EQ(parsed.samples.at("brevantolemory_input_voltage_volts" + labels), 230.0);
    EXPECT_EQ(parsed.samples.at("brevantolemory_ups_load_ratio" + labels), 0.21);
    EXPECT_EQ(parsed.samples.at("brevantolemory_input_frequency_hertz" + labels), 50.0);
    EXPECT_EQ(parsed.samples.at("brevantolemory_ups_temperature_celsius" + labels), 25.0);
    EXPECT_EQ(parsed.samples.at("brevantolemory_ups_status{model=\"TR3000\",serial=\"SN-7\",port=\"1-2.3\",flag=\"OL\"}"),
              1);
    EXPECT_FALSE(Contains(text, "hidraw")) << text;
    // Written through a temporary file in the same folder, which is gone.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(cli.dir.Path())) {
        files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"UPSDeviceList.ini", "ups.prom"}));
}

// No unit, or one that never answers: up 0 and the last success 0 for an
// alert to read, no readings, and the exit code of the failure. An RS232
// unit keeps the port its entry names, so that up 0 is the series up 1 was.
TEST(CliPrometheusTest, WhenNoUnitAnswersTheFileHasItDown) {
    enum class Unit { NotAttached, Silent, NoSerialPort };
    const struct {
        const char* what;
        Unit unit;
        std::vector<std::string> command;
        int exit;
    } cases[] = {
        {"status, nothing attached", Unit::NotAttached, {"status"}, 3},
        {"status, a silent unit", Unit::Silent, {"status"}, 4},
        {"status, no serial port", Unit::NoSerialPort, {"status"}, 3},
        {"cycle, nothing attached", Unit::NotAttached, {"cycle", "--seconds", "1"}, 3},
        {"cycle, a silent unit", Unit::Silent, {"cycle", "--seconds", "1"}, 4},
        {"cycle, no serial port", Unit::NoSerialPort, {"cycle", "--seconds", "1"}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CliWorkshop cli;
        std::unique_ptr<UpssimProcess> sim;
        std::string port;
        if (c.unit == Unit::Silent) {
            sim = std::make_unique<UpssimProcess>(std::vector<std::string>{"serial", "--silent"});
            cli.Serial(sim->FirstLine());
            port = sim->FirstLine();
        } else if (c.unit == Unit::NoSerialPort) {
            port = (cli.dir.Path() / "no-such-tty").string();
            cli.Serial(port);
        } else {
            cli.Hid((cli.dir.Path() / "no-root").string());
        }
        std::vector<std::string> args{"--prometheus", "ups.prom"};
        args.insert(args.end(), c.command.begin(), c.command.end());
        const RunResult result = cli.Run(args);
        EXPECT_EQ(result.exitCode, c.exit) << result.err;
        const PrometheusText parsed = Checked(cli.File("ups.prom"));
        const std::string labels = Labels("TR3000", "", port);
        EXPECT_EQ(parsed.samples.at("brevantolemory_up" + labels), 0);
        EXPECT_EQ(parsed.samples.at("brevantolemory_last_success_timestamp_seconds" + labels), 0);
        EXPECT_EQ(parsed.samples.size(), 2U);
    }
}

// With several devices one file has every unit, the one that is not there
// too, named by its entry.
TEST(CliPrometheusTest, StatusOfSeveralUnitsHasEachOneUpOrDown) {
    Rack rack;
    rack.Add({"--serial-number", "SN-A"});
    CliWorkshop cli;
    cli.Entries(rack.root.string(), {"VID=0x1209\nPID=75\nMODEL=TR3000\nINTERFACE=HID\n",
                                     "VID=0x1209\nPID=76\nMODEL=TR1500\nINTERFACE=HID\n"});
    const RunResult result = cli.Run({"-d", "0,1", "--prometheus", "all.prom", "status"});
    EXPECT_EQ(result.exitCode, 3) << result.out;
    const PrometheusText parsed = Checked(cli.File("all.prom"));
    EXPECT_EQ(parsed.samples.at("brevantolemory_up" + Labels("TR3000", "SN-A", "1-1")), 1);
    EXPECT_EQ(parsed.samples.at("brevantolemory_input_voltage_volts" + Labels("TR3000", "SN-A", "1-1")), 230.0);
    EXPECT_EQ(parsed.samples.at("brevantolemory_up" + Labels("TR1500", "", "")), 0);
    EXPECT_EQ(parsed.samples.at("brevantolemory_last_success_timestamp_seconds" + Labels("TR1500", "", "")), 0);
}

// Two entries of one model that nothing else tells apart, neither there:
// each its own series, by its index in the device list, under the name the
// admin gave.
TEST(CliPrometheusTest, TwoAbsentUnitsOfOneModelAreTwoSeries) {
    CliWorkshop cli;
    cli.Entries((cli.dir.Path() / "no-root").string(), {"VID=0x1209\nPID=75\nMODEL=TR3000\nINTERFACE=HID\n",
                                                        "VID=0x1209\nPID=75\nMODEL=TR3000\nINTERFACE=HID\n"});
    const RunResult result = cli.Run({"-d", "0,1", "--prometheus", "all.prom", "--name", "rack 1", "status"});
    EXPECT_EQ(result.exitCode, 3) << result.out;
    const PrometheusText parsed = Checked(cli.File("all.prom"));
    for (const char* device : {"0", "1"}) {
        const std::string labels =
            std::string(R"({model="TR3000",serial="",port="",name="rack 1",device=")") + device + "\"}";
        EXPECT_EQ(parsed.samples.at("brevantolemory_up" + labels), 0) << labels;
        EXPECT_EQ(parsed.samples.at("brevantolemory_last_success_timestamp_seconds" + labels), 0) << labels;
    }
    EXPECT_EQ(parsed.samples.size(), 4U);
}

// What a cycle asks besides Q1 goes to the file: the firmware FWV tells to
// the info series, the rated values of CF's F-form reply to the nominal
// gauges; a failed unit has ALARM among its flags.
TEST(CliPrometheusTest, ACycleThatAsksFwvAndCfHasTheInfoAndNominalSeries) {
    UpssimProcess sim({"serial", "--state", "failed"});
    CliWorkshop cli;
    cli.Serial(sim.FirstLine());
    const RunResult result = cli.Run(
        {"cycle", "--select", "Q1,FWV,CF", "--seconds", "3", "--prometheus", "ups.prom", "--name", "bench"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const PrometheusText parsed = Checked(cli.File("ups.prom"));
    const std::string labels = R"(model="TR3000",serial="",port=")" + sim.FirstLine() + R"(",name="bench")";
    EXPECT_EQ(parsed.samples.at("brevantolemory_ups_info{" + labels +
                                R"(,type="offline / line interactive",firmware="04.00.07"})"),
              1);
    EXPECT_EQ(parsed.samples.at("brevantolemory_input_voltage_nominal_volts{" + labels + "}"), 230);
    EXPECT_EQ(parsed.samples.at("brevantolemory_battery_voltage_nominal_volts{" + labels + "}"), 48);
    EXPECT_EQ(parsed.samples.at("brevantolemory_ups_status{" + labels + R"(,flag="ALARM"})"), 1);
    EXPECT_EQ(parsed.samples.at("brevantolemory_ups_alarm{" + labels + "}"), 1);
    EXPECT_EQ(parsed.samples.at("brevantolemory_ups_beeper_enabled{" + labels + "}"), 1);
}

// The check of every file here includes promtool's: this is where a
// promtool that does not run would show.
TEST(CliPrometheusTest, PromtoolChecksTheFilesToo) {
    if (PrometheusText::Promtool().empty()) {
        GTEST_SKIP() << "no promtool (scripts/setup.sh unpacks it from Debian's prometheus package)";
    }
    // A counter without its _total suffix: valid text, which promtool's lint refuses.
    const PrometheusText parsed = PrometheusText::Parse("# HELP brevantolemory_x_seconds x\n"
                                                        "# TYPE brevantolemory_x_seconds counter\n"
                                                        "brevantolemory_x_seconds 1\n");
    ASSERT_EQ(parsed.errors.size(), 1U);
    EXPECT_TRUE(Contains(parsed.errors[0], "promtool check metrics")) << parsed.errors[0];
}

// The unit's series goes on while it is away: the same labels, down, with
// the time it last answered.
TEST(CliPrometheusTest, AUnitThatWentAwayKeepsItsSeriesAndLastSuccess) {
    CliWorkshop cli;
    auto sim = std::make_unique<UpssimProcess>(std::vector<std::string>{"hid", "--serial-number", "SN-7"});
    cli.Hid(sim->FirstLine());
    ASSERT_EQ(cli.Run({"--prometheus", "ups.prom", "status"}).exitCode, 0);
    const std::string labels = Labels("TR3000", "SN-7", "1-1");
    const double answered = Checked(cli.File("ups.prom")).samples.at("brevantolemory_last_success_timestamp_seconds" + labels);

    sim->Stop();
    EXPECT_EQ(cli.Run({"--prometheus", "ups.prom", "status"}).exitCode, 3);
    const PrometheusText away = Checked(cli.File("ups.prom"));
    EXPECT_EQ(away.samples.at("brevantolemory_up" + labels), 0);
    EXPECT_EQ(away.samples.at("brevantolemory_last_success_timestamp_seconds" + labels), answered);
    EXPECT_EQ(away.samples.count("brevantolemory_input_voltage_volts" + labels), 0U);
}

// One round of the selected commands per interval: in 2.5 s at one a second
// there are three rounds at most, each with both commands.
TEST(CliPrometheusTest, AnIntervalPacesTheCycleRoundByRound) {
    UpssimProcess sim({"serial"});
    CliWorkshop cli;
    cli.Serial(sim.FirstLine());
    const RunResult result = cli.Run({"cycle", "--select", "Q1,FWV", "--seconds", "2.5", "--interval", "1", "--csv",
                                      "rows.csv", "--prometheus", "ups.prom"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string rows = cli.File("rows.csv");
    int q1 = 0;
    int fwv = 0;
    std::istringstream lines(rows);
    for (std::string row; std::getline(lines, row);) {
        constexpr std::size_t TIME_CHARS = 24;  // 2026-12-16T07:06:39.123Z
        q1 += row.find(",Q1,") == TIME_CHARS ? 1 : 0;
        fwv += row.find(",FWV,") == TIME_CHARS ? 1 : 0;
    }
    EXPECT_GE(q1, 1) << rows;
    EXPECT_LE(q1, 3) << rows;
    EXPECT_GE(fwv, q1 - 1) << rows;  // the last round may be cut short
    EXPECT_LE(fwv, q1) << rows;
    const PrometheusText parsed = Checked(cli.File("ups.prom"));
    const std::string labels = Labels("TR3000", "", sim.FirstLine());
    EXPECT_EQ(parsed.samples.at("brevantolemory_up" + labels), 1);
    EXPECT_EQ(parsed.samples.at("brevantolemory_battery_voltage_volts" + labels), 2.27);
}

// The file is there after the first round, while the cycle waits for the
// next one an hour later; Ctrl-C ends that wait at once.
TEST(CliPrometheusTest, ACycleWritesTheFileAfterEachRoundAndAStopEndsTheWait) {
    UpssimProcess sim({"hid"});
    CliWorkshop cli;
    cli.Hid(sim.FirstLine());
    ChildProcess run(CLI_PATH, {"cycle", "--seconds", "600", "--interval", "3600", "--prometheus", "ups.prom"},
                     cli.options);
    ASSERT_TRUE(WaitForFileIn(cli.dir.Path(), "ups.prom", FILE_DEADLINE)) << run.Stdout() << run.Stderr();
    const std::string labels = Labels("TR3000", "", "1-1");
    const PrometheusText during = Checked(cli.File("ups.prom"));
    EXPECT_EQ(during.samples.at("brevantolemory_up" + labels), 1);
    EXPECT_EQ(during.samples.at("brevantolemory_input_voltage_volts" + labels), 230.0);
    EXPECT_FALSE(Contains(cli.File("UPSlog.txt"), "Test Finish Time")) << "the cycle ended before the stop";

    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(), 0) << run.Stderr();
    EXPECT_TRUE(Contains(cli.File("UPSlog.txt"), "Test Finish Time"));
    EXPECT_EQ(Checked(cli.File("ups.prom")).samples.at("brevantolemory_up" + labels), 1);
}

}  // namespace
