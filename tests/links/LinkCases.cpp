// The cases of the links, written once: each runs against the fake hidraw
// root and pseudo-terminals in the quick suite, and against USB gadgets with
// the kernel's own drivers in the kernel stage.
#include "LinkCases.h"

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "CliWorkshop.h"

namespace link_cases {

namespace {

using namespace cli_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A run that hangs, or waits a time-out once too often, takes longer than
// these; a loaded machine, or a guest without hardware virtualisation, does not.
constexpr std::chrono::seconds RUN_BOUND{20};
// Ctrl-C ends a run at once; this is what a stop that never comes misses.
constexpr std::chrono::seconds STOP_BOUND{5};
// A send to a line that reads nothing: its 2 s wait for the reply, the close,
// and the start and end of the program.
constexpr std::chrono::seconds UNREAD_SEND_BOUND{8};
// How long a run may take to reach the moment a case waits for.
constexpr std::chrono::seconds MOMENT_DEADLINE{20};
constexpr const char* UNPRIVILEGED = "65534";  // nobody, nogroup
constexpr const char* SETPRIV = "/usr/bin/setpriv";
const std::string VERSION_AFTER = "04.01.00";
const std::string CARD_END_FRAME = std::string("\x07\x00\x00\x03""EOF", 7) + std::string(9, '\0');
const std::string SERIAL_END_FRAME("\x07\0\0\x03""EOF", 7);

// A UPS's own product ID under our vendor ID, which the udev rule leaves alone.
constexpr unsigned UPS_OWN_PRODUCT_ID = 0x1234;

std::string HidSection(const std::string& model, unsigned productId) {
    return "VID=0x1209\nPID=" + std::to_string(productId) + "\nMODEL=" + model + "\nINTERFACE=HID\n";
}

// The RS232 entry on COM1, which names its adapter by the unit's IDs.
std::string SerialSection(const SimulatedUnit& unit) {
    return "VID=0\nPID=0\nMODEL=TR3000\nINTERFACE=COM1\n[COMPORTS]\nCOM1=usb:" + unit.IdsText() + "\n";
}

// A device list of one entry for the unit, and the bench's root for the tool.
void Point(CliWorkshop& shop, const Bench& bench, const SimulatedUnit& unit, const std::string& model = "TR3000") {
    shop.Entries(bench.Root(), {unit.wanted.link == LinkKind::Hid ? HidSection(model, unit.wanted.productId)
                                                                 : SerialSection(unit)});
}

RunResult Run(const CliWorkshop& shop, const std::vector<std::string>& args) {
    return RunProgram(CLI_PATH, args, shop.options, RUN_BOUND);
}

// The arguments of setpriv that run the tool as the unprivileged user, with
// the supplementary groups given, in the shop's folder (open to that user).
std::vector<std::string> AsUnprivileged(CliWorkshop& shop, const std::vector<std::string>& args,
                                        const std::string& groups) {
    fs::permissions(shop.dir.Path(), fs::perms::all);
    std::vector<std::string> command{"--reuid=" + std::string(UNPRIVILEGED), "--regid=" + std::string(UNPRIVILEGED),
                                     groups.empty() ? "--clear-groups" : "--groups=" + groups, "--", CLI_PATH};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

RunResult RunUnprivileged(CliWorkshop& shop, const std::vector<std::string>& args, const std::string& groups) {
    return RunProgram(SETPRIV, AsUnprivileged(shop, args, groups), shop.options, RUN_BOUND);
}

std::string SerialFrames(const std::string& image) {
    constexpr std::size_t RECORD = 132;
    std::string frames;
    for (std::size_t record = 0; record + RECORD <= image.size(); record += RECORD) {
        frames += '\x84' + image.substr(record + 1, 2) + '\x80' + image.substr(record + 4, RECORD - 4);
    }
    return frames;
}

// The transfers, each as the frames the unit must have got for tmp.bin.
struct Transfer {
    std::string name;
    LinkKind link;
    unsigned productId;
    std::string model;
    std::vector<std::string> update;
    std::function<std::string(const std::string& image)> frames;
};

std::vector<Transfer> Transfers() {
    return {
        {"UpsOverHid", LinkKind::Hid, 75, "TR3000", {"update", "ups", FIXTURE, "--protect-section"},
         [](const std::string& image) { return HidFrames(image, 20, 2) + UPS_END_FRAME; }},
        {"Card", LinkKind::Hid, 129, "TR-CARD", {"update", "usb", CARD_FIXTURE},
         [](const std::string& image) { return HidFrames(image, 36, 4) + CARD_END_FRAME; }},
        {"UpsOverSerial", LinkKind::Serial, 75, "TR3000", {"update", "ups", FIXTURE, "--protect-section"},
         [](const std::string& image) { return SerialFrames(image) + SERIAL_END_FRAME; }},
    };
}

const char* LinkName(LinkKind link) { return link == LinkKind::Hid ? "Hid" : "Serial"; }

void Scan(Bench& bench) {
    const SimulatedUnit& hid = bench.Add(UnitSpec(LinkKind::Hid).Serial("SN-A"));
    const SimulatedUnit& serial = bench.Add(UnitSpec(LinkKind::Serial).Serial("SN-S"));
    CliWorkshop shop;
    shop.options.environment = {{"BREVANTOLEMORY_HIDRAW_ROOT", bench.Root()}};
    const RunResult result = Run(shop, {"scan"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(hid.usbPort.empty());
    EXPECT_TRUE(Contains(result.out, hid.node + "\t1209:004b\tSN-A\tupssim simulated device\t" + hid.usbPort + "\n"))
        << result.out;
    // The ACM port, with its adapter's IDs, serial number and port path.
    EXPECT_TRUE(Contains(result.out, serial.node + "\t1209:004b\tSN-S\t\t" + serial.usbPort + "\n")) << result.out;
}

// Send, status and a cycle: each gets the unit's answers, and the unit what was sent.
void Console(Bench& bench, LinkKind link) {
    SimulatedUnit& unit = bench.Add(UnitSpec(link));
    CliWorkshop shop;
    Point(shop, bench, unit);
    const RunResult send = Run(shop, {"send", "Q1"});
    EXPECT_EQ(send.exitCode, 0) << send.out << send.err;
    EXPECT_TRUE(Contains(send.out, Q1_LINE)) << send.out;
    const RunResult status = Run(shop, {"status"});
    EXPECT_EQ(status.exitCode, 0) << status.out << status.err;
    EXPECT_TRUE(Contains(status.out, "ups.status: OL\n")) << status.out;
    const RunResult cycle = Run(shop, {"cycle", "--select", "Q1,FWV", "--seconds", "2"});
    EXPECT_EQ(cycle.exitCode, 0) << cycle.out << cycle.err;
    const std::string log = shop.File("UPSlog.txt");
    EXPECT_TRUE(Contains(log, Q1_REPLY)) << log;
    EXPECT_TRUE(Contains(log, "(FWV 04.00.07\r")) << log;
    unit.Stop();
    const std::string received = ReadFileBytes(unit.received);
    EXPECT_TRUE(Contains(received, "Q1\r")) << received;
    EXPECT_TRUE(Contains(received, "FWV\r")) << received;
}

// The device side records every frame; they are tmp.bin's, byte for byte.
void ByteExact(Bench& bench, const Transfer& transfer) {
    SimulatedUnit& unit = bench.Add(UnitSpec(transfer.link).Product(transfer.productId));
    CliWorkshop shop;
    Point(shop, bench, unit, transfer.model);
    const RunResult result = Run(shop, transfer.update);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    unit.Stop();
    const std::string image = shop.File("tmp.bin");
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(ReadFileBytes(unit.frames), transfer.frames(image));
}

void NoSuccessAndGone(const RunResult& result) {
    EXPECT_NE(result.exitCode, 0) << result.out << result.err;
    EXPECT_FALSE(Contains(result.out, "successful")) << result.out;
    EXPECT_TRUE(Contains(result.err, "the device went away")) << result.err;
}

void UnpluggedMidTransfer(Bench& bench, LinkKind link) {
    SimulatedUnit& unit = bench.Add(UnitSpec(link).Options({"--vanish-at", "3"}));
    CliWorkshop shop;
    Point(shop, bench, unit);
    const RunResult result = Run(shop, {"update", "ups", FIXTURE, "--protect-section"});
    EXPECT_EQ(result.exitCode, 1);
    NoSuccessAndGone(result);
}

void UnpluggedMidCycle(Bench& bench, LinkKind link) {
    SimulatedUnit& unit = bench.Add(UnitSpec(link).Options({"--vanish-at-command", "3"}));
    CliWorkshop shop;
    Point(shop, bench, unit);
    const RunResult result = Run(shop, {"cycle", "--select", "Q1", "--seconds", "10"});
    NoSuccessAndGone(result);
    EXPECT_TRUE(Contains(shop.File("UPSlog.txt"), Q1_REPLY));
}

// Ctrl-C between frames: the update stops at once, as a failure, and the
// unit gets no more frames.
void CtrlCMidTransfer(Bench& bench, LinkKind link) {
    SimulatedUnit& unit = bench.Add(UnitSpec(link).Options({"--delay", "300"}));
    CliWorkshop shop;
    Point(shop, bench, unit);
    ChildProcess run(CLI_PATH, {"-v", "update", "ups", FIXTURE, "--protect-section"}, shop.options);
    ASSERT_TRUE(run.WaitForOutput([](const std::string& out) { return Contains(out, "Send the UPS firmware data OK\n"); },
                                  MOMENT_DEADLINE))
        << run.Stdout() << run.Stderr();
    const auto stopped = std::chrono::steady_clock::now();
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(STOP_BOUND + RUN_BOUND), 1) << run.Stdout() << run.Stderr();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, STOP_BOUND) << run.Stderr();
    EXPECT_FALSE(Contains(run.Stdout(), "successful")) << run.Stdout();
    unit.Stop();
    const std::string image = shop.File("tmp.bin");
    const std::string all = link == LinkKind::Hid ? HidFrames(image, 20, 2) : SerialFrames(image);
    EXPECT_LT(ReadFileBytes(unit.frames).size(), all.size());
}

// Three units of one model: refused until one is named, then each picked by
// its serial number, its USB port and its node.
void ThreeUnitsOfOneModel(Bench& bench) {
    for (int i = 0; i < 3; ++i) {
        bench.Add(UnitSpec(LinkKind::Hid).Serial("SN-" + std::to_string(i)));
    }
    CliWorkshop shop;
    Point(shop, bench, bench.Unit(0));
    const RunResult refused = Run(shop, {"send", "Q1"});
    EXPECT_EQ(refused.exitCode, 2) << refused.out << refused.err;
    for (std::size_t i = 0; i < 3; ++i) {
        const SimulatedUnit& unit = bench.Unit(i);
        const std::string serial = unit.wanted.serialNumber;
        EXPECT_TRUE(Contains(refused.err, "brevantolemory-cli:   " + unit.node + " (serial " + serial + ", USB port " +
                                              unit.usbPort + "): --serial " + serial + ", --port " + unit.usbPort +
                                              ", --path " + unit.node + "\n"))
            << refused.err;
    }
    const std::vector<std::pair<std::vector<std::string>, std::size_t>> picks{
        {{"--serial", "SN-1"}, 1}, {{"--port", bench.Unit(2).usbPort}, 2}, {{"--path", bench.Unit(0).node}, 0}};
    for (const auto& [selection, picked] : picks) {
        std::vector<std::string> args = selection;
        args.insert(args.end(), {"send", "FWV" + std::to_string(picked)});
        const RunResult sent = Run(shop, args);
        EXPECT_EQ(sent.exitCode, 5) << selection[0] << sent.out << sent.err;  // an unknown command: NAK
    }
    bench.StopAll();
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string received = ReadFileBytes(bench.Unit(i).received);
        for (std::size_t other = 0; other < 3; ++other) {
            EXPECT_EQ(Contains(received, "FWV" + std::to_string(other) + "\r"), other == i) << i << ": " << received;
        }
    }
}

// A command started before its unit is plugged in waits for it.
void WaitForALateUnit(Bench& bench) {
    CliWorkshop shop;
    shop.Entries(bench.Root(), {HidSection("TR3000", 75)});
    ChildProcess send(CLI_PATH, {"--wait", "30", "send", "Q1"}, shop.options);
    bench.Add(UnitSpec(LinkKind::Hid));
    EXPECT_EQ(send.Wait(RUN_BOUND + 30s), 0) << send.Stdout() << send.Stderr();
    EXPECT_TRUE(Contains(send.Stdout(), Q1_LINE)) << send.Stdout();
}

// The unit restarts into its new firmware off the bus and comes back as a
// new device; --verify finds it again and asks it.
void VerifyAcrossReenumeration(Bench& bench) {
    SimulatedUnit& unit = bench.Add(UnitSpec(LinkKind::Hid).Serial("SN-V").Options(
        {"--version-after", VERSION_AFTER, "--restart-time", "1500", "--reenumerate"}));
    CliWorkshop shop;
    Point(shop, bench, unit);
    const RunResult run = Run(shop, {"--json", "update", "ups", FIXTURE, "--protect-section", "--verify"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    const std::vector<nlohmann::ordered_json> lines = JsonLines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["version_before"], "04.00.07") << lines.back();
    EXPECT_EQ(lines.back()["version_after"], VERSION_AFTER) << lines.back();
    bool back = false;
    for (const nlohmann::ordered_json& detail : Events(lines, "detail")) {
        back = back || Contains(detail["text"].get<std::string>(), "the unit is back as ");
    }
    EXPECT_TRUE(back) << run.out;
}

// A device side that reads nothing: the command goes into the line, no
// reply comes, and the run ends soon after its wait for one.
void SideReadsNothing(Bench& bench, LinkKind link) {
    SimulatedUnit& unit = bench.Add(UnitSpec(link).Options({"--reads-nothing"}));
    CliWorkshop shop;
    Point(shop, bench, unit);
    const auto started = std::chrono::steady_clock::now();
    const RunResult result = Run(shop, {"send", "Q1"});
    EXPECT_LT(std::chrono::steady_clock::now() - started, UNREAD_SEND_BOUND) << result.err;
    EXPECT_EQ(result.exitCode, 4) << result.out << result.err;
    EXPECT_TRUE(Contains(result.err, link == LinkKind::Hid ? "brevantolemory-cli: no input report within 500 ms"
                                                           : "brevantolemory-cli: no CR within 2 s"))
        << result.err;
    if (link == LinkKind::Serial) {
        return;
    }
    // Reports the device never reads fill its queue; the next write waits
    // in vain, and is no device that went away.
    const RunResult cycle = Run(shop, {"cycle", "--select", "Q1", "--seconds", "4"});
    EXPECT_EQ(cycle.exitCode, 4) << cycle.out << cycle.err;
    EXPECT_FALSE(Contains(cycle.err, "went away")) << cycle.err;
}

bool CanChangeUser() { return ::geteuid() == 0 && ::access(SETPRIV, X_OK) == 0; }

// A node only root may open, opened by another user: exit 3 and the hint.
void UnprivilegedUserAndA0600Node(Bench& bench) {
    if (!CanChangeUser()) {
        GTEST_SKIP() << "needs root and " << SETPRIV;
    }
    SimulatedUnit& unit = bench.Add(UnitSpec(LinkKind::Hid));
    ASSERT_EQ(::chmod(unit.node.c_str(), 0600), 0);
    CliWorkshop shop;
    Point(shop, bench, unit);
    const RunResult result = RunUnprivileged(shop, {"send", "Q1"}, "");
    EXPECT_EQ(result.exitCode, 3) << result.out << result.err;
    EXPECT_TRUE(Contains(result.err, "Permission denied; the udev rule gives the logged-in user the card, a UPS needs "
                                     "a rule of its own (see the README)"))
        << result.err;
}

// udevd applies the package's rule: the card's node is the plugdev group's,
// a UPS's stays root's alone. A member waiting for the card gets it, though
// the kernel makes its node root's alone and udevd opens it up only then.
void UdevRuleGivesPlugdevTheCard(Bench& bench) {
    if (!CanChangeUser() || ::getgrnam("plugdev") == nullptr) {
        GTEST_SKIP() << "needs root, " << SETPRIV << " and the group plugdev";
    }
    CliWorkshop waitShop;
    waitShop.Entries(bench.Root(), {HidSection("TR-CARD", 128)});
    ChildProcess waiting(SETPRIV, AsUnprivileged(waitShop, {"--wait", "30", "send", "Q1"}, "plugdev"), waitShop.options);
    const SimulatedUnit& card = bench.Add(UnitSpec(LinkKind::Hid).Serial("SN-CARD").Product(128));
    EXPECT_EQ(waiting.Wait(RUN_BOUND + 30s), 0) << waiting.Stdout() << waiting.Stderr();
    EXPECT_TRUE(Contains(waiting.Stdout(), Q1_LINE)) << waiting.Stdout();
    // A UPS with a product ID of its own: the rule opens only the IDs of the
    // card (the built-in entry's among them).
    const SimulatedUnit& ups = bench.Add(UnitSpec(LinkKind::Hid).Serial("SN-UPS").Product(UPS_OWN_PRODUCT_ID));
    ASSERT_EQ(RunProgram("/usr/bin/udevadm", {"settle", "--timeout=20"}, {}).exitCode, 0);
    struct stat status {};
    ASSERT_EQ(::stat(card.node.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0660U);
    EXPECT_EQ(status.st_gid, ::getgrnam("plugdev")->gr_gid);
    ASSERT_EQ(::stat(ups.node.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600U);

    CliWorkshop cardShop;
    Point(cardShop, bench, card, "TR-CARD");
    const RunResult member = RunUnprivileged(cardShop, {"send", "Q1"}, "plugdev");
    EXPECT_EQ(member.exitCode, 0) << member.out << member.err;
    EXPECT_TRUE(Contains(member.out, Q1_LINE)) << member.out;
    const RunResult outsider = RunUnprivileged(cardShop, {"send", "Q1"}, "");
    EXPECT_EQ(outsider.exitCode, 3) << outsider.out << outsider.err;
    CliWorkshop upsShop;
    Point(upsShop, bench, ups);
    const RunResult upsMember = RunUnprivileged(upsShop, {"send", "Q1"}, "plugdev");
    EXPECT_EQ(upsMember.exitCode, 3) << upsMember.out << upsMember.err;
}

std::vector<LinkCase> AllCases() {
    std::vector<LinkCase> cases{{"Scan", Runs::Everywhere, Scan}};
    for (LinkKind link : {LinkKind::Hid, LinkKind::Serial}) {
        const std::string over = std::string("Over") + LinkName(link);
        cases.push_back({"SendStatusAndCycle" + over, Runs::Everywhere, [link](Bench& b) { Console(b, link); }});
    }
    for (const Transfer& transfer : Transfers()) {
        cases.push_back({transfer.name + "TransferByteExact", Runs::Everywhere,
                         [transfer](Bench& b) { ByteExact(b, transfer); }});
    }
    for (LinkKind link : {LinkKind::Hid, LinkKind::Serial}) {
        const std::string over = std::string("Over") + LinkName(link);
        cases.push_back({"UnpluggedMidTransfer" + over, Runs::Everywhere,
                         [link](Bench& b) { UnpluggedMidTransfer(b, link); }});
        cases.push_back({"UnpluggedMidCycle" + over, Runs::Everywhere, [link](Bench& b) { UnpluggedMidCycle(b, link); }});
        cases.push_back({"CtrlCMidTransfer" + over, Runs::Everywhere, [link](Bench& b) { CtrlCMidTransfer(b, link); }});
        cases.push_back({std::string(LinkName(link)) + "SideReadsNothing", Runs::Everywhere,
                         [link](Bench& b) { SideReadsNothing(b, link); }});
    }
    cases.push_back({"ThreeUnitsOfOneModel", Runs::Everywhere, ThreeUnitsOfOneModel});
    cases.push_back({"WaitForALateUnit", Runs::Everywhere, WaitForALateUnit});
    cases.push_back({"VerifyAcrossReenumeration", Runs::Everywhere, VerifyAcrossReenumeration});
    cases.push_back({"UnprivilegedUserAndA0600Node", Runs::Everywhere, UnprivilegedUserAndA0600Node});
    cases.push_back({"UdevRuleGivesPlugdevTheCard", Runs::KernelOnly, UdevRuleGivesPlugdevTheCard});
    return cases;
}

}  // namespace

std::vector<LinkCase> LinkCasesFor(bool realKernel) {
    std::vector<LinkCase> cases;
    for (LinkCase& linkCase : AllCases()) {
        if (realKernel || linkCase.runs == Runs::Everywhere) {
            cases.push_back(std::move(linkCase));
        }
    }
    return cases;
}

}  // namespace link_cases
