#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

enum class SimMode { Serial, Hid };

// Where the simulated UPS's power comes from, as its Q1 reply tells it (--state).
enum class PowerState { Mains, OnBattery, Bypass, Boost, Trim, Failed };

// Everything the command line decides about one run of the simulator.
struct SimOptions {
    SimMode mode = SimMode::Serial;

    // Answers.
    bool silent = false;
    std::chrono::milliseconds delay{0};
    std::string unknownReply = "NAK";
    bool replyToAll = false;  // the presets too get unknownReply
    bool stream = false;      // answers become an endless stream without CR
    std::string trailing;
    std::optional<std::filesystem::path> recordFile;
    std::optional<std::filesystem::path> sentLog;
    bool live = false;  // Q1's values move as a unit's do
    PowerState power = PowerState::Mains;

    // The battery test.
    bool weakBattery = false;
    bool refuseTest = false;

    // --replay: the device side of a recording, played back.
    std::optional<std::filesystem::path> replayFile;
    bool fullSpeed = false;

    // Firmware transfers. Frame numbers count from 1 over one transfer; 0 = none.
    std::string readyReply = "FLH";
    int readyOn = 1;  // HID: the readiness reply comes as answer number readyOn
    bool notReady = false;
    int nakFrame = 0;
    int doubleAckFrame = 0;  // HID: frame K acknowledged twice
    int silentFrame = 0;
    bool jb1 = false;
    int badEchoFrame = 0;
    int vanishAtFrame = 0;
    int vanishAtCommand = 0;  // console commands count from 1 over the run
    int stallAfterFrame = 0;
    int doubleEchoFrame = 0;  // RS232: this frame's echo goes out twice

    // RS232 only: the line itself.
    bool loopback = false;  // every byte comes straight back; nothing else answers
    bool stalled = false;   // the line takes nothing from the start
    bool linePace = false;  // bytes take the time the line's rate gives them
    bool readsNothing = false;  // the line takes the tool's bytes, the device never reads them
    std::optional<std::filesystem::path> frameLog;
    std::optional<std::filesystem::path> speedLog;
    // After a transfer that reached its end frame: silent while it restarts,
    // then FWV and V tell this version (empty: the one they told before).
    std::string versionAfter;
    std::chrono::milliseconds restartTime{0};
    // HID: the restart takes the device off the bus and brings it back anew.
    bool reenumerate = false;

    // --gadget: served on the device side of a USB gadget instead, bound to
    // this controller (empty: the first free one).
    std::optional<std::string> gadget;

    // HID only: what the fake hidraw entry says about the device.
    std::uint32_t vendorId = 0x1209;
    std::uint32_t productId = 75;
    int inputLength = 9;    // report-ID byte included; 1: reports without data, nothing can be answered
    int outputLength = 36;  // report-ID byte included; 0: no output report at all
    int chunk = 0;          // data bytes per input report; 0 = inputLength - 1
    int index = 0;          // N of hidrawN
    std::string serialNumber;  // HID_UNIQ
    std::string usbPort;       // USB port path of the fake device; empty: 1-<index+1>
    std::optional<std::filesystem::path> root;
};
