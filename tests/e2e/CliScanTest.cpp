// Finding the attached devices and picking one surely: scan, --path, --serial.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CliWorkshop.h"

namespace {

using namespace cli_test;
namespace fs = std::filesystem;

TEST(CliScanTest, ScanListsEveryAttachedHidDeviceWithItsSerialNumberAndUsbPort) {
    Rack rack;
    rack.Add({"--serial-number", "SN-A"});
    rack.Add({"--serial-number", "SN-B", "--port-path", "3-1.4.2"});
    rack.Add({"--pid", "129"});
    CliWorkshop cli;
    cli.options.environment = {{"BREVANTOLEMORY_HIDRAW_ROOT", rack.root.string()}};
    const RunResult result = cli.Run({"scan"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, rack.Node(0) + "\t1209:004b\tSN-A\tupssim simulated device\t1-1\n" +  //
                              rack.Node(1) + "\t1209:004b\tSN-B\tupssim simulated device\t3-1.4.2\n" +  //
                              rack.Node(2) + "\t1209:0081\t\tupssim simulated device\t1-3\n");

    const std::vector<nlohmann::ordered_json> lines = JsonLines(cli.Run({"scan", "--json"}).out);
    const std::vector<nlohmann::ordered_json> rows = Events(lines, "line");
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[1]["node"], rack.Node(1));
    EXPECT_EQ(rows[1]["vid_pid"], "1209:004b");
    EXPECT_EQ(rows[1]["serial"], "SN-B");
    EXPECT_EQ(rows[1]["port"], "3-1.4.2");
    EXPECT_EQ(lines.back()["event"], "result");
}

void Link(const fs::path& link, const std::string& target) {
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);
}

// Serial ports as the kernel shows them: a class entry linking into the
// device tree, its device link, a type for UARTs (0: a slot without
// hardware), and the USB device above a USB serial adapter.
TEST(CliScanTest, ScanListsSerialPortsThatExistWithTheirUsbParent) {
    TempDir root;
    const std::string usb = "sys/devices/pci0000:00/usb1/1-1";
    root.Write(usb + "/idVendor", "0403\n");
    root.Write(usb + "/idProduct", "6001\n");
    root.Write(usb + "/serial", "A9QX\n");
    root.Write(usb + "/1-1:1.0/ttyUSB0/tty/ttyUSB0/dev", "188:0\n");
    Link(root.Path() / usb / "1-1:1.0/ttyUSB0/tty/ttyUSB0/device", "../../../ttyUSB0");
    Link(root.Path() / "sys/class/tty/ttyUSB0", "../../devices/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0");
    for (const auto& [name, type] : {std::pair{"ttyS0", "4"}, {"ttyS1", "0"}, {"ttyS10", "4"}}) {
        const std::string entry = std::string("sys/devices/pnp0/00:01/tty/") + name;
        root.Write(entry + "/type", std::string(type) + "\n");
        Link(root.Path() / entry / "device", "../../../00:01");
        Link(root.Path() / "sys/class/tty" / name, "../../devices/pnp0/00:01/tty/" + std::string(name));
        root.Write(std::string("dev/") + name, "");
    }
    root.Write("sys/devices/virtual/tty/tty0/dev", "4:0\n");  // a console: no device behind it
    Link(root.Path() / "sys/class/tty/tty0", "../../devices/virtual/tty/tty0");
    root.Write("dev/tty0", "");
    root.Write("dev/ttyUSB0", "");

    CliWorkshop cli;
    cli.options.environment = {{"BREVANTOLEMORY_HIDRAW_ROOT", root.Path().string()}};
    const RunResult result = cli.Run({"scan"});
    EXPECT_EQ(result.exitCode, 0);
    const std::string dev = (root.Path() / "dev").string();
    EXPECT_EQ(result.out, dev + "/ttyS0\n" + dev + "/ttyS10\n" + dev + "/ttyUSB0\t0403:6001\tA9QX\t\t1-1\n");
}

TEST(CliScanTest, SerialNumberOrPathPicksTheUnitOfTwoWithTheSameIds) {
    Rack rack;
    rack.Add({"--serial-number", "A1"});
    rack.Add({"--serial-number", "B2"});
    CliWorkshop cli;
    cli.Hid(rack.root.string());
    struct Pick {
        std::vector<std::string> args;
        std::size_t unit;
        std::string command;
    };
    for (const Pick& pick : {Pick{{"--serial", "B2", "send", "Q1"}, 1, "Q1"},
                             Pick{{"send", "FWV", "--path", rack.Node(0)}, 0, "FWV"}}) {
        const RunResult result = cli.Run(pick.args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(Contains(ReadFileBytes(rack.Received(pick.unit)), pick.command + "\r"));
        EXPECT_FALSE(Contains(ReadFileBytes(rack.Received(1 - pick.unit)), pick.command + "\r"));
    }
    const std::vector<nlohmann::ordered_json> lines = JsonLines(cli.Run({"--serial", "A1", "--json", "open"}).out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["node"], rack.Node(0));
    EXPECT_EQ(lines.back()["model"], "TR3000");
}

TEST(CliScanTest, SerialNumberMatchingNoneOrSeveralIsRefused) {
    Rack rack;
    rack.Add({"--serial-number", "SAME"});
    rack.Add({"--serial-number", "SAME"});
    CliWorkshop cli;
    cli.Hid(rack.root.string());
    const RunResult none = cli.Run({"--serial", "Z9", "send", "Q1"});
    EXPECT_EQ(none.exitCode, 3);
    EXPECT_TRUE(Contains(none.err, "brevantolemory-cli: no attached device with VID:PID 1209:004B has the serial "
                                   "number \"Z9\"")) << none.err;
    const RunResult several = cli.Run({"--serial", "SAME", "send", "Q1"});
    EXPECT_EQ(several.exitCode, 3);
    EXPECT_TRUE(Contains(several.err, "brevantolemory-cli: 2 attached devices with VID:PID 1209:004B")) << several.err;
    EXPECT_EQ(ReadFileBytes(rack.Received(0)) + ReadFileBytes(rack.Received(1)), "");
}

}  // namespace
