// One unit, surely: three simulated units of one model behind one entry are
// refused until one is named, by serial number, node or USB port path, and a
// command may wait for its unit to be plugged in.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>

#include <csignal>

#include <string>
#include <vector>

#include "CliWorkshop.h"
#include "Pty.h"
#include "UsbSerialAdapter.h"

namespace {

using namespace cli_test;

class ThreeUnitsTest : public testing::Test {
protected:
    ThreeUnitsTest() {
        for (int unit = 0; unit < 3; ++unit) {
            m_rack.Add({"--serial-number", "SN-" + std::to_string(unit), "--port-path", Port(unit)});
        }
        m_shop.Hid(m_rack.root.string());
    }
    static std::string Port(int unit) { return "1-4." + std::to_string(unit + 1); }
    std::string Received(int unit) const { return ReadFileBytes(m_rack.Received(static_cast<std::size_t>(unit))); }

    Rack m_rack;
    CliWorkshop m_shop;
};

TEST_F(ThreeUnitsTest, AnUpdateWithoutASelectionIsRefusedAndListsEveryUnitWithWhatPicksIt) {
    const RunResult refused = m_shop.Run({"update", "ups", FIXTURE, "--protect-section"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.out, "");
    for (int unit = 0; unit < 3; ++unit) {
        const std::string node = m_rack.Node(static_cast<std::size_t>(unit));
        const std::string serial = "SN-" + std::to_string(unit);
        EXPECT_TRUE(Contains(refused.err, "brevantolemory-cli:   " + node + " (serial " + serial + ", USB port " +
                                              Port(unit) + "): --serial " + serial + ", --port " + Port(unit) +
                                              ", --path " + node + "\n"))
            << refused.err;
    }
    EXPECT_TRUE(Contains(refused.err, "brevantolemory-cli: 3 attached units match device 0; name one by --serial, "
                                      "--port or --path\n"));
    EXPECT_FALSE(std::filesystem::exists(m_shop.dir.Path() / "tmp.bin"));

    const std::vector<nlohmann::ordered_json> lines = JsonLines(m_shop.Run({"--json", "open"}).out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["exit"], 2);
    EXPECT_EQ(Events(lines, "detail").size(), 5U);  // the heading, a unit each, the reason
    m_rack.Stop();
    for (int unit = 0; unit < 3; ++unit) {
        EXPECT_EQ(Received(unit), "") << unit;
    }
}

TEST_F(ThreeUnitsTest, SerialNumberNodeAndUsbPortEachUpdateTheUnitTheyName) {
    struct Pick {
        std::vector<std::string> selection;
        int unit;
    };
    const std::vector<Pick> picks{{{"--serial", "SN-1"}, 1}, {{"--path", m_rack.Node(2)}, 2}, {{"--port", Port(0)}, 0}};
    for (const Pick& pick : picks) {
        std::vector<std::string> args = pick.selection;
        args.insert(args.end(), {"--json", "update", "ups", FIXTURE, "--protect-section"});
        const std::vector<nlohmann::ordered_json> lines = JsonLines(m_shop.Run(args).out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back()["exit"], 0) << pick.selection[0];
        EXPECT_EQ(lines.back()["node"], m_rack.Node(static_cast<std::size_t>(pick.unit)));
        EXPECT_FALSE(lines.back().contains("version_before"));  // nothing was asked
    }
    m_rack.Stop();
    const std::string frames = HidFrames(m_shop.File("tmp.bin"), 20, 2) + UPS_END_FRAME;
    for (int unit = 0; unit < 3; ++unit) {
        EXPECT_EQ(ReadFileBytes(m_rack.Frames(static_cast<std::size_t>(unit))), frames) << unit;
        // Without --verify only the update goes on the wire.
        EXPECT_FALSE(Contains(Received(unit), "FWV\r")) << unit;
    }
}

// Options that each name the unit, or an output file, and need not agree:
// refused before anything is opened or written, with both names.
TEST_F(ThreeUnitsTest, SelectionsThatCanDisagreeAreRefusedWithBothNames) {
    struct Conflict {
        std::vector<std::string> args;
        std::string reason;
    };
    const std::vector<Conflict> conflicts{
        {{"--serial", "SN-2", "--path", m_rack.Node(0), "update", "ups", FIXTURE, "--protect-section"},
         "--serial and --path both name the device; give one"},
        {{"--serial", "SN-2", "--port", Port(0), "send", "Q1"}, "--port and --serial both name the device; give one"},
        {{"--port", Port(1), "--path", m_rack.Node(0), "open"}, "--port and --path both name the device; give one"},
        {{"--path", m_rack.Node(0), "prepare", "ups", FIXTURE, "--for", "hid", "--model", "TR3000"},
         "--for prepares without a device, and --path names one; give one"},
        {{"-d", "0", "prepare", "ups", FIXTURE, "--for", "hid", "--model", "TR3000"},
         "--for prepares without a device, and -d names one; give one"},
        {{"--serial", "SN-0", "cycle", "--seconds", "1", "--csv", "out", "--record", "./out"},
         "--csv and --record both name ./out; give each its own file"},
    };
    for (const Conflict& c : conflicts) {
        SCOPED_TRACE(c.reason);
        const RunResult refused = m_shop.Run(c.args);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(refused.out, "");  // not even "Open Device"
        EXPECT_TRUE(Contains(refused.err, "brevantolemory-cli: " + c.reason + "\n")) << refused.err;
        EXPECT_FALSE(Contains(refused.err, "successful"));
    }
    for (const char* name : {"tmp.bin", "tmp.txt", "out", "UPSlog.txt"}) {
        EXPECT_FALSE(std::filesystem::exists(m_shop.dir.Path() / name)) << name;
    }
    m_rack.Stop();
    for (int unit = 0; unit < 3; ++unit) {
        EXPECT_EQ(Received(unit), "") << unit;
    }
}

// An RS232 entry whose COM port names USB adapter IDs matches every such adapter.
TEST(CliSerialUnitsTest, AComPortOnAdapterIdsWithTwoAdaptersIsRefusedUntilOneIsNamed) {
    TempDir root;
    Pty first;
    Pty second;
    UsbSerialAdapter{"ttyUSB0", "1-1", "0403:6001", "FT-A", first.SlavePath()}.AddTo(root.Path());
    UsbSerialAdapter{"ttyUSB1", "1-2", "0403:6001", "FT-B", second.SlavePath()}.AddTo(root.Path());
    CliWorkshop shop;
    shop.Serial("usb:0403:6001");
    shop.options.environment = {{"BREVANTOLEMORY_HIDRAW_ROOT", root.Path().string()}};
    const std::string dev = (root.Path() / "dev").string();

    const RunResult refused = shop.Run({"open"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(Contains(refused.err, "brevantolemory-cli:   " + dev + "/ttyUSB1 (serial FT-B, USB port 1-2): --serial "
                                      "FT-B, --port 1-2, --path " + dev + "/ttyUSB1\n"))
        << refused.err;
    const std::vector<nlohmann::ordered_json> lines = JsonLines(shop.Run({"--port", "1-2", "--json", "open"}).out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["exit"], 0);
    EXPECT_EQ(lines.back()["node"], dev + "/ttyUSB1");
}

TEST(CliWaitTest, ACommandStartedBeforeItsUnitIsPluggedInWaitsForIt) {
    Rack rack;
    CliWorkshop shop;
    shop.Hid(rack.root.string());
    ChildProcess send(CLI_PATH, {"--wait", "5", "send", "Q1"}, shop.options);
    rack.Add();
    EXPECT_EQ(send.Wait(), 0) << send.Stderr();
    EXPECT_TRUE(Contains(send.Stdout(), Q1_REPLY)) << send.Stdout();

    // Nothing comes: the wait ends at its time, and the open says what it found.
    CliWorkshop empty;
    empty.Hid((rack.dir.Path() / "nothing").string());
    const RunResult none = empty.Run({"--wait", "1", "open"});
    EXPECT_EQ(none.exitCode, 3);
    EXPECT_TRUE(Contains(none.err, "brevantolemory-cli: no unit of device 0 could be opened within 1 s\n")) << none.err;
}

// A node named without a folder is waited for in the working folder: it
// comes once the run has looked for it (its first look lists the hidraw
// class folder), and the run takes it at once.
TEST(CliWaitTest, ARelativeNodeIsWaitedForInTheWorkingFolder) {
    Rack rack;
    rack.Add();
    CliWorkshop shop;
    shop.Hid(rack.root.string());
    const std::filesystem::path classFolder = rack.root / "sys" / "class" / "hidraw";
    const UniqueFd watch(inotify_init1(IN_CLOEXEC));
    ASSERT_TRUE(watch.IsValid());
    ASSERT_GE(inotify_add_watch(watch.Get(), classFolder.c_str(), IN_CLOSE_NOWRITE), 0);

    const auto started = std::chrono::steady_clock::now();
    ChildProcess send(CLI_PATH, {"--wait", "60", "--path", "mynode", "send", "Q1"}, shop.options);
    alignas(inotify_event) char events[4096];
    pollfd entry{watch.Get(), POLLIN, 0};
    ASSERT_EQ(poll(&entry, 1, 10'000), 1) << "the run never looked for its unit";
    ASSERT_GT(read(watch.Get(), events, sizeof events), 0);
    std::filesystem::create_symlink(rack.Node(0), shop.dir.Path() / "mynode");

    EXPECT_EQ(send.Wait(), 0) << send.Stderr();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_TRUE(Contains(send.Stdout(), Q1_REPLY)) << send.Stdout();
    EXPECT_FALSE(Contains(send.Stderr(), "could be opened within")) << send.Stderr();
    rack.Stop();
    EXPECT_TRUE(Contains(ReadFileBytes(rack.Received(0)), "Q1\r"));
}

TEST(CliWaitTest, CtrlCEndsTheWaitAndTheRunBeforeAnythingIsOpened) {
    CliWorkshop idle;  // no device list: the built-in entry, and a detail that says so
    TempDir emptyRoot;
    idle.options.environment = {{"BREVANTOLEMORY_HIDRAW_ROOT", emptyRoot.Path().string()}};
    ChildProcess waiting(CLI_PATH, {"--json", "--wait", "600", "open"}, idle.options);
    ASSERT_TRUE(waiting.WaitForOutput([](const std::string& out) { return Contains(out, "\"detail\""); },
                                      std::chrono::seconds(10)));
    waiting.Signal(SIGINT);
    EXPECT_EQ(waiting.Wait(std::chrono::seconds(20)), 1);
    const std::vector<nlohmann::ordered_json> lines = JsonLines(waiting.Stdout());
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(Contains(lines.back()["reason"].get<std::string>(), "stopped by a signal")) << lines.back();
    EXPECT_TRUE(Events(lines, "line").empty());  // "Open Device" was never pressed
}

}  // namespace
