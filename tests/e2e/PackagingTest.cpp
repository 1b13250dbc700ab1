// What the package installs beside the programs, held to the programs: the
// udev rule opens exactly the USB IDs the tool itself uses, and the station
// monitor's unit passes systemd's own check and runs a cycle the command line
// takes, in the folder systemd makes for it, with its Prometheus file where
// the node exporter's link points.
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CliWorkshop.h"
#include "PrometheusText.h"
#include "config/DeviceList.h"
#include "dialog/DeviceSession.h"

namespace {

using namespace cli_test;

const std::string PACKAGING = std::string(MAN_DIR) + "/..";
constexpr int LAST_PRODUCT_ID = 0xFFFF;

std::string Hex4(int id) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(id));
    return text;
}

// A udev match value: alternatives separated by '|', each a shell pattern.
bool UdevMatches(const std::string& patterns, const std::string& value) {
    std::istringstream alternatives(patterns);
    for (std::string pattern; std::getline(alternatives, pattern, '|');) {
        if (fnmatch(pattern.c_str(), value.c_str(), 0) == 0) {
            return true;
        }
    }
    return false;
}

// The vendor:product pairs (four hex digits each, as sysfs gives them) that a
// rule line lets the seat's user and plugdev open on hidraw.
struct UdevGrant {
    std::string vendors;
    std::string products;
};

std::vector<UdevGrant> GrantsOf(const std::string& rules) {
    static const std::regex vendor(R"re(ATTRS\{idVendor\}=="([^"]*)")re");
    static const std::regex product(R"re(ATTRS\{idProduct\}=="([^"]*)")re");
    std::vector<UdevGrant> grants;
    std::istringstream lines(rules);
    for (std::string line; std::getline(lines, line);) {
        std::smatch v;
        std::smatch p;
        if (line.rfind('#', 0) == 0 || !Contains(line, R"(SUBSYSTEM=="hidraw")") ||
            !Contains(line, R"(TAG+="uaccess")") || !Contains(line, R"(GROUP="plugdev")") ||
            !std::regex_search(line, v, vendor) || !std::regex_search(line, p, product)) {
            continue;
        }
        grants.push_back({v[1], p[1]});
    }
    return grants;
}

bool Granted(const std::vector<UdevGrant>& grants, int vid, int pid) {
    for (const UdevGrant& grant : grants) {
        if (UdevMatches(grant.vendors, Hex4(vid)) && UdevMatches(grant.products, Hex4(pid))) {
            return true;
        }
    }
    return false;
}

TEST(UdevRuleTest, OpensTheBuiltInEntryAndTheCardAndNothingElseOfOurVendor) {
    const std::vector<UdevGrant> grants = GrantsOf(ReadFileBytes(PACKAGING + "/70-brevantolemory-card.rules"));
    ASSERT_FALSE(grants.empty());
    TempDir noList;
    const DeviceList builtIn = LoadDeviceListFile(noList.Path() / DEVICE_LIST_FILE);
    ASSERT_EQ(builtIn.entries.size(), 1U);
    std::set<int> used{builtIn.entries[0].pid};
    EXPECT_EQ(builtIn.entries[0].vid, CARD_VENDOR_ID);
    for (int pid = 0; pid <= LAST_PRODUCT_ID; ++pid) {
        DeviceEntry card;
        card.vid = CARD_VENDOR_ID;
        card.pid = pid;
        if (DeviceSession::FirmwareOf(card) == FirmwareKind::Card) {
            used.insert(pid);
        }
    }
    std::set<int> granted;
    for (int pid = 0; pid <= LAST_PRODUCT_ID; ++pid) {
        if (Granted(grants, CARD_VENDOR_ID, pid)) {
            granted.insert(pid);
        }
    }
    EXPECT_EQ(granted, used);
}

// The unit's [Service] settings, with the specifiers and variables of its
// commands resolved as systemd would for one instance.
class MonitorUnit {
public:
    static constexpr const char* FILE_NAME = "brevantolemory-monitor@.service";
    static constexpr const char* INSTALLED_CLI = "/usr/bin/brevantolemory-cli";

    MonitorUnit(std::string text, std::string instance, std::filesystem::path stateRoot)
        : m_text(std::move(text)), m_instance(std::move(instance)), m_stateRoot(std::move(stateRoot)) {
        std::istringstream lines(m_text);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t equals = line.find('=');
            if (line.empty() || line[0] == '#' || line[0] == '[' || equals == std::string::npos) {
                continue;
            }
            const std::string key = line.substr(0, equals);
            std::string value = line.substr(equals + 1);
            if (key == "Environment") {
                AddEnvironment(value);
            }
            m_settings[key] = value;
        }
    }

    const std::string& Text() const { return m_text; }
    std::string Setting(const std::string& key) const {
        const auto found = m_settings.find(key);
        return found == m_settings.end() ? "" : Expanded(found->second);
    }
    // A command line as its words, its prefix (+, -, ...) taken off.
    std::vector<std::string> Command(const std::string& key) const {
        std::string line = m_settings.count(key) ? m_settings.at(key) : "";
        line.erase(0, line.find_first_not_of("+-@:!"));
        std::vector<std::string> words;
        std::istringstream split(line);
        for (std::string word; split >> word;) {
            if (word.size() > 1 && word[0] == '$' && word[1] != '{') {
                std::istringstream value(Expanded(m_environment.at(word.substr(1))));
                for (std::string part; value >> part;) {
                    words.push_back(part);
                }
            } else {
                words.push_back(Expanded(word));
            }
        }
        return words;
    }

private:
    void AddEnvironment(std::string assignment) {
        if (assignment.size() >= 2 && assignment.front() == '"' && assignment.back() == '"') {
            assignment = assignment.substr(1, assignment.size() - 2);
        }
        const std::size_t equals = assignment.find('=');
        m_environment[assignment.substr(0, equals)] = assignment.substr(equals + 1);
    }
    // The specifiers the unit may use; any other fails the test, rather than
    // being passed on as text.
    std::string Expanded(const std::string& text) const {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '%' || i + 1 == text.size()) {
                out += text[i];
                continue;
            }
            switch (text[++i]) {
            case 'i': out += m_instance; break;
            case 'S': out += m_stateRoot.string(); break;
            case '%': out += '%'; break;
            default: ADD_FAILURE() << "specifier %" << text[i] << " in " << text;
            }
        }
        EXPECT_EQ(out.find("${"), std::string::npos) << out;
        return out;
    }

    std::string m_text;
    std::string m_instance;
    std::filesystem::path m_stateRoot;
    std::map<std::string, std::string> m_settings;
    std::map<std::string, std::string> m_environment;
};

std::string UnitText() { return ReadFileBytes(PACKAGING + "/" + MonitorUnit::FILE_NAME); }

// The unit as it will be installed, but for the command line of this build.
std::string UnitForThisBuild() {
    std::string text = UnitText();
    const std::string installed = MonitorUnit::INSTALLED_CLI;
    for (std::size_t at = text.find(installed); at != std::string::npos; at = text.find(installed, at)) {
        text.replace(at, installed.size(), CLI_PATH);
    }
    return text;
}

TEST(MonitorUnitTest, PassesSystemdsCheck) {
    TempDir units;
    const std::filesystem::path unit = units.Write(MonitorUnit::FILE_NAME, UnitForThisBuild());
    // Its manual page is checked where it is installed, by the package check.
    const RunResult result =
        RunProgram("/usr/bin/systemd-analyze", {"verify", "--man=no", unit.string()}, ChildProcess::Options{});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

// systemd makes the instance's folder (StateDirectory=) and runs ExecStart in
// it: here the test makes it, puts a device list there and runs the command
// against the simulator until SIGTERM, as `systemctl stop` ends it.
TEST(MonitorUnitTest, RunsTheCycleInTheInstancesFolderWithTheFileTheLinkNames) {
    TempDir state;
    const MonitorUnit unit(UnitForThisBuild(), "line1", state.Path());
    const std::filesystem::path folder = state.Path() / unit.Setting("StateDirectory");
    EXPECT_EQ(folder, state.Path() / "brevantolemory" / "line1");
    std::filesystem::create_directories(folder);
    UpssimProcess sim({"serial"});
    CliWorkshop list;
    list.Serial(sim.FirstLine());
    std::filesystem::copy_file(list.dir.Path() / DEVICE_LIST_FILE, folder / DEVICE_LIST_FILE);

    // ln -sfT TARGET LINK: the node exporter reads LINK, the cycle writes TARGET.
    const std::vector<std::string> link = unit.Command("ExecStartPre");
    ASSERT_GE(link.size(), 3U);
    EXPECT_EQ(link[0], "/bin/ln");
    const std::filesystem::path target = link[link.size() - 2];
    EXPECT_EQ(target.parent_path(), folder);
    EXPECT_EQ(std::filesystem::path(link.back()).parent_path(), "/var/lib/prometheus/node-exporter");
    EXPECT_EQ(std::filesystem::path(link.back()).filename(), "brevantolemory-line1.prom");

    std::vector<std::string> command = unit.Command("ExecStart");
    ASSERT_FALSE(command.empty());
    const std::string program = command.front();
    command.erase(command.begin());
    EXPECT_EQ(program, CLI_PATH);
    ChildProcess cycle(program, command, ChildProcess::Options{});
    const std::string reply = Q1_REPLY.substr(0, Q1_REPLY.find('\r'));
    ASSERT_TRUE(cycle.WaitForOutput([&](const std::string& out) { return Contains(out, reply); },
                                    std::chrono::seconds(30)))
        << cycle.Stderr();
    cycle.Signal(SIGTERM);
    EXPECT_EQ(cycle.Wait(), 0) << cycle.Stderr();
    EXPECT_TRUE(Contains(ReadFileBytes(folder / "UPSlog.txt"), "Test Finish Time"));
    const PrometheusText parsed = PrometheusText::Parse(ReadFileBytes(target));
    EXPECT_EQ(parsed.errors, std::vector<std::string>{});
    int up = 0;
    for (const auto& [series, value] : parsed.samples) {
        if (series.rfind("brevantolemory_up{", 0) == 0) {
            up += static_cast<int>(value);
        }
    }
    EXPECT_EQ(up, 1) << ReadFileBytes(target);
}

}  // namespace
