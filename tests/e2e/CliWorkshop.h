#pragma once

// A working folder for runs of brevantolemory-cli, with what the end-to-end
// tests of the command line share: device lists, the fixtures, the frames a
// HID transfer sends, and JSON Lines read back.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "NamedCases.h"
#include "TempDir.h"
#include "UpssimProcess.h"

namespace cli_test {

// Cases of the suites below print as their names.
using named_cases::PrintTo;

inline const std::string SEPARATOR(36, '-');
inline const std::string FIXTURE = std::string(TEST_DATA_DIR) + "/firmware/ups-f9e0.s19";
// Addresses below the card's protected top of memory.
inline const std::string CARD_FIXTURE = std::string(TEST_DATA_DIR) + "/firmware/e000-sixteen.s19";
// The data frames a TR model sends for FIXTURE with --protect-section: ten records of two.
inline constexpr int FIXTURE_FRAMES = 20;
inline const std::string Q1_REPLY = "(230.0 230.0 230.0 021 50.0 2.27 25.0 00001001\r";
// The reply as the text output shows it: without its CR.
inline const std::string Q1_LINE = Q1_REPLY.substr(0, Q1_REPLY.size() - 1);

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct CliWorkshop {
    TempDir dir;
    ChildProcess::Options options{dir.Path(), {}};

    // One HID entry (and BREVANTOLEMORY_HIDRAW_ROOT), or one RS232 entry on COM1.
    void Hid(const std::string& root, const std::string& model = "TR3000", int pid = 75) {
        Entries(root, {"VID=0x1209\nPID=" + std::to_string(pid) + "\nMODEL=" + model + "\nINTERFACE=HID\n"});
    }
    void Serial(const std::string& pty, const std::string& model = "TR3000") {
        dir.Write("UPSDeviceList.ini", "[DEVICELIST]\nDEVICECOUNT=1\n[DEVICE0]\nVID=0\nPID=0\nMODEL=" + model +
                                           "\nINTERFACE=COM1\n[COMPORTS]\nCOM1=" + pty + "\n");
    }
    // Several entries, each the text of its [DEVICEn] section, under one hidraw root.
    void Entries(const std::string& root, const std::vector<std::string>& sections) {
        std::string list = "[DEVICELIST]\nDEVICECOUNT=" + std::to_string(sections.size()) + "\n";
        for (std::size_t i = 0; i < sections.size(); ++i) {
            list += "[DEVICE" + std::to_string(i) + "]\n" + sections[i];
        }
        dir.Write("UPSDeviceList.ini", list);
        options.environment = {{"BREVANTOLEMORY_HIDRAW_ROOT", root}};
    }
    RunResult Run(const std::vector<std::string>& args) const { return RunProgram(CLI_PATH, args, options); }
    std::string File(const std::string& name) const { return ReadFileBytes(dir.Path() / name); }
};

// Simulated HID devices in one fake root, hidraw0 upwards, each recording
// what it receives and the frames it takes.
struct Rack {
    TempDir dir;
    std::filesystem::path root = dir.Path() / "root";
    std::vector<std::unique_ptr<UpssimProcess>> units;

    void Add(const std::vector<std::string>& options = {}) {
        const std::size_t unit = units.size();
        std::vector<std::string> args{"hid", "--root", root.string(), "--index", std::to_string(unit),
                                      "--record", Received(unit).string(), "--frame-log", Frames(unit).string()};
        args.insert(args.end(), options.begin(), options.end());
        units.push_back(std::make_unique<UpssimProcess>(args));
    }
    std::filesystem::path Received(std::size_t unit) const { return dir.Path() / ("received" + std::to_string(unit)); }
    std::filesystem::path Frames(std::size_t unit) const { return dir.Path() / ("frames" + std::to_string(unit)); }
    std::string Node(std::size_t unit) const {
        return (root / "dev" / ("hidraw" + std::to_string(unit))).string();
    }
    // What a run on several devices names the unit without a serial number:
    // its USB port path, upssim's 1-<index+1>.
    static std::string Name(std::size_t unit) { return "1-" + std::to_string(unit + 1); }
    // Every node, comma-separated, for --path.
    std::string Nodes() const {
        std::string nodes;
        for (std::size_t unit = 0; unit < units.size(); ++unit) {
            nodes += (unit == 0 ? "" : ",") + Node(unit);
        }
        return nodes;
    }
    // Stops every simulator, so each has recorded all it was sent.
    void Stop() {
        for (const auto& unit : units) {
            unit->Stop();
        }
    }
};

// The simulator's link (its first argument), and a test against the
// simulator on it with the device list pointing at it.
struct LinkCase {
    const char* name;
    std::string link;
};

class SimulatorLinkTest : public ::testing::TestWithParam<LinkCase> {
protected:
    void SetUp() override {
        sim = std::make_unique<UpssimProcess>(std::vector<std::string>{GetParam().link});
        if (GetParam().link == "serial") {
            cli.Serial(sim->FirstLine());
        } else {
            cli.Hid(sim->FirstLine());
        }
    }
    std::unique_ptr<UpssimProcess> sim;
    CliWorkshop cli;
};

// The lines of a text, without their newlines.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Waits until the file's content satisfies `done`, woken by each change in
// its folder (the file may come later; its folder must exist); false when
// the deadline passed first.
inline bool WaitForFile(const std::filesystem::path& file, const std::function<bool(const std::string&)>& done,
                        std::chrono::milliseconds deadline) {
    const UniqueFd watch(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    if (!watch.IsValid() ||
        inotify_add_watch(watch.Get(), folder.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO) < 0) {
        return false;
    }
    const auto giveUp = std::chrono::steady_clock::now() + deadline;
    while (!done(ReadFileBytes(file))) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
        pollfd entry{watch.Get(), POLLIN, 0};
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            return done(ReadFileBytes(file));
        }
        char events[4096];
        [[maybe_unused]] const ssize_t drained = read(watch.Get(), events, sizeof events);
    }
    return true;
}

// The frames a HID transfer sends for tmp.bin when every record goes out.
inline std::string HidFrames(const std::string& image, std::size_t recordSize, std::size_t framesPerRecord) {
    std::string frames;
    for (std::size_t record = 0; record + recordSize <= image.size(); record += recordSize) {
        const unsigned address = static_cast<unsigned char>(image[record + 1]) * 256U +
                                 static_cast<unsigned char>(image[record + 2]);
        for (std::size_t k = 0; k < framesPerRecord; ++k) {
            const unsigned frameAddress = (address + 8 * k) & 0xFFFF;
            std::string frame{'\x10', static_cast<char>(frameAddress >> 8), static_cast<char>(frameAddress & 0xFF),
                              '\x08'};
            frame += image.substr(record + 4 + 8 * k, 8) + std::string(4, '\0');
            frames += frame;
        }
    }
    return frames;
}

inline const std::string UPS_END_FRAME = std::string("\x10\x00\x00\x03""EOF", 7) + std::string(9, '\0');

// Every line of a --json run as an object; a line that does not parse fails the test.
inline std::vector<nlohmann::ordered_json> JsonLines(const std::string& out) {
    std::vector<nlohmann::ordered_json> objects;
    std::size_t start = 0;
    for (std::size_t end = out.find('\n'); end != std::string::npos; end = out.find('\n', start)) {
        const std::string line = out.substr(start, end - start);
        start = end + 1;
        nlohmann::ordered_json object = nlohmann::ordered_json::parse(line, nullptr, false);
        EXPECT_TRUE(object.is_object()) << line;
        objects.push_back(std::move(object));
    }
    EXPECT_EQ(start, out.size()) << "the output ends in the middle of a line";
    return objects;
}

// The objects of one kind of event ("line", "status", ...), in order.
inline std::vector<nlohmann::ordered_json> Events(const std::vector<nlohmann::ordered_json>& objects, const std::string& kind) {
    std::vector<nlohmann::ordered_json> found;
    for (const nlohmann::ordered_json& object : objects) {
        if (object.value("event", "") == kind) {
            found.push_back(object);
        }
    }
    return found;
}

}  // namespace cli_test
